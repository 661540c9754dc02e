// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Starting the window without a display. Qt ends a program whose window system cannot be
// opened (no DISPLAY and no Wayland, a DISPLAY naming no server, a QT_QPA_PLATFORM that does not
// work) with an abort and a few lines about plugins; a user who started velmora from a shell
// over ssh wants to read instead that a display is needed.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <string>

namespace velmora {

// Exit status when no window system could be opened.
inline constexpr int kNoDisplayStatus = 1;

// The one line (with its line end) that says a display is needed, why none was found, and
// that --help, --version and --list-inputs work without one. `environment` returns the value
// of an environment variable, empty when unset.
std::string NoDisplayText(const std::function<QString(const char*)>& environment);

// While one of these lives (construct it just before the QApplication, dismiss it right after),
// Qt's messages are held back, and a fatal one, which is how Qt reports a window system it
// cannot open, ends the process at once with NoDisplayText() on standard error and status
// kNoDisplayStatus. Dismiss() (or the destructor) hands the held messages on to the handler
// that was there before, in order, and puts it back. One at a time; main thread only.
class DisplayNeededReport {
 public:
  DisplayNeededReport();
  ~DisplayNeededReport();
  DisplayNeededReport(const DisplayNeededReport&) = delete;
  DisplayNeededReport& operator=(const DisplayNeededReport&) = delete;

  void Dismiss();

 private:
  QtMessageHandler m_previous = nullptr;
  bool m_active = false;
};

}  // namespace velmora
