// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/display_needed_report.h"

#include <QByteArray>
#include <QMessageLogContext>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace velmora {
namespace {

// Queues Qt's messages while a report is active and turns a fatal one into a one-line explanation
// and an exit. The constructor installs HoldMessage, which appends to g_held or, for a fatal
// message, prints NoDisplayText and ends the process. Dismiss reinstalls the earlier handler and
// replays the queue through it. The queue sits at file level because a Qt message handler is a
// plain function with no object to reach, so two reports at once would mix their messages.
struct HeldMessage {
  QtMsgType type;
  // Qt's own file, function and category names are literals that outlive the program's start.
  const char* file;
  int line;
  const char* function;
  const char* category;
  QString text;
};

std::vector<HeldMessage> g_held;

QString Environment(const char* name) { return qEnvironmentVariable(name); }

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    const std::string line = NoDisplayText(&Environment);
    // Flushed first because write() goes past stdio's buffer and _Exit flushes nothing. Messages
    // already in g_held are dropped on this path.
    std::fflush(stderr);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    // Nothing is open yet that would need closing: no window, no capture, no receiver.
    std::_Exit(kNoDisplayStatus);
  }
  g_held.push_back(HeldMessage{type, context.file, context.line, context.function, context.category, text});
}

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

}  // namespace

std::string NoDisplayText(const std::function<QString(const char*)>& environment) {
  const QString platform = environment("QT_QPA_PLATFORM");
  const QString x11 = environment("DISPLAY");
  const QString wayland = environment("WAYLAND_DISPLAY");
  QString why;
  // A set QT_QPA_PLATFORM is blamed before either display variable is considered. With only
  // DISPLAY=:5 set, the reason becomes: no X server answers at DISPLAY=":5".
  if (!platform.isEmpty())
    why = QStringLiteral("the window system %1 that QT_QPA_PLATFORM names cannot be opened").arg(Quoted(platform));
  else if (x11.isEmpty() && wayland.isEmpty())
    why = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
  else if (wayland.isEmpty())
    why = QStringLiteral("no X server answers at DISPLAY=%1").arg(Quoted(x11));
  else if (x11.isEmpty())
    why = QStringLiteral("no Wayland compositor answers at WAYLAND_DISPLAY=%1").arg(Quoted(wayland));
  else
    why = QStringLiteral("neither WAYLAND_DISPLAY=%1 nor DISPLAY=%2 answers").arg(Quoted(wayland), Quoted(x11));
  return QStringLiteral(
             "velmora: a display is needed to open the window (%1); --help, --version and "
             "--list-inputs work without one\n")
      .arg(why)
      .toStdString();
}

DisplayNeededReport::DisplayNeededReport() {
  g_held.clear();
  m_previous = qInstallMessageHandler(&HoldMessage);
  m_active = true;
}

DisplayNeededReport::~DisplayNeededReport() { Dismiss(); }

void DisplayNeededReport::Dismiss() {
  if (!m_active) return;
  // Cleared first, so the destructor does nothing after an explicit Dismiss().
  m_active = false;
  // The old handler is back before the replay, so a message logged during it goes straight there
  // instead of into g_held.
  qInstallMessageHandler(m_previous);
  std::vector<HeldMessage> held;
  held.swap(g_held);
  for (const HeldMessage& message : held) {
    const QMessageLogContext context(message.file, message.line, message.function, message.category);
    m_previous(message.type, context, message.text);
  }
}

}  // namespace velmora
