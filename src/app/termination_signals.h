// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (a logout, a closed terminal, `kill`) into a queued Qt
// signal on the window's thread, so the program ends the way the close box ends it and the
// four fields are saved instead of being lost with the process.
//
// One instance at a time per process; it restores the previous handlers when destroyed. The
// handler itself only writes one byte to a non-blocking socket, which is async-signal-safe.
// When that socket cannot be made, the signals are left alone and end the process as before.

#include <QObject>

class QSocketNotifier;

namespace velmora {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

 Q_SIGNALS:
  void terminationRequested();

 private:
  void OnReadable();

  QSocketNotifier* m_notifier = nullptr;
};

}  // namespace velmora
