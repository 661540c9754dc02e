// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/level_notification_queue.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

namespace velmora {

// Passes wake-ups between threads through a non-blocking pipe. Post writes one byte, the notifier
// sees the read end become readable, and OnReadable drains it and emits a single signal. If the
// pipe cannot be made, both descriptors stay -1 and there is no notifier.
LevelNotificationQueue::LevelNotificationQueue(QObject* parent) : QObject(parent) {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  m_readFd = fds[0];
  m_writeFd = fds[1];
  m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &LevelNotificationQueue::OnReadable);
}

LevelNotificationQueue::~LevelNotificationQueue() {
  // Deleted before the descriptors close, so the notifier never watches a closed number.
  delete m_notifier;
  if (m_readFd != -1) ::close(m_readFd);
  if (m_writeFd != -1) ::close(m_writeFd);
}

LevelNotifyTarget LevelNotificationQueue::Target() noexcept {
  return LevelNotifyTarget{&LevelNotificationQueue::Post, this};
}

void LevelNotificationQueue::Post(void* context, int /*command*/) noexcept {
  const int fd = static_cast<LevelNotificationQueue*>(context)->m_writeFd;
  if (fd == -1) return;
  const char block = 1;
  // The result is ignored: when the pipe is full, the bytes already in it still wake the reader.
  [[maybe_unused]] const ssize_t written = ::write(fd, &block, 1);
}

void LevelNotificationQueue::OnReadable() {
  // Empty the pipe: all blocks since the last wake-up count as one, the newest.
  char blocks[256];
  bool any = false;
  ssize_t count;
  while ((count = ::read(m_readFd, blocks, sizeof blocks)) > 0) any = true;
  if (any) Q_EMIT levelReady();
}

}  // namespace velmora
