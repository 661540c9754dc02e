// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Carries the capture's level notifications from the audio thread to the window's thread.
//
// The audio thread calls Target().post once per measured block; that writes one byte into a
// non-blocking pipe, so it never allocates, never takes a lock and never waits (a pipe full of
// about 6,500 s of unhandled blocks would drop further ones, which cannot happen while the
// window's thread runs). On the window's thread, each wake-up takes every notification that
// has piled up and emits levelReady() once for all of them: a window that fell behind handles
// the newest level once instead of bursting through the backlog. Notifications still in the
// pipe when the queue is destroyed are dropped.
//
// The capture must be stopped before the queue is destroyed.

#include <QObject>

#include "capture/capture.h"

class QSocketNotifier;

namespace velmora {

class LevelNotificationQueue : public QObject {
  Q_OBJECT

 public:
  explicit LevelNotificationQueue(QObject* parent = nullptr);
  ~LevelNotificationQueue() override;
  LevelNotificationQueue(const LevelNotificationQueue&) = delete;
  LevelNotificationQueue& operator=(const LevelNotificationQueue&) = delete;

  // What the capture calls on its own thread. Posting to a queue whose pipe could not be made
  // does nothing.
  LevelNotifyTarget Target() noexcept;

 Q_SIGNALS:
  void levelReady();

 private:
  static void Post(void* context, int command) noexcept;
  void OnReadable();

  int m_readFd = -1;
  int m_writeFd = -1;
  QSocketNotifier* m_notifier = nullptr;
};

}  // namespace velmora
