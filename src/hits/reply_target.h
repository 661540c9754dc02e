// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a job on another thread (the file writer's) hands its result back to the thread that
// asked: one queued call onto the owner's thread, never a wait. A call that arrives after the
// owner is gone is dropped, so a job left running at the end may answer without harm.

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora {

// Shared by the owner and the jobs it posts; any thread.
class ReplyLink {
 public:
  // Queues `call` onto the owner's thread; dropped when the owner is gone (now or before the
  // call would run).
  void Post(std::function<void()> call);

 private:
  friend class ReplyTarget;
  std::mutex m_mutex;
  QObject* m_context = nullptr;  // null once the owner is gone
};

// Made, used and destroyed on the owner's thread (one with a Qt event loop).
class ReplyTarget {
 public:
  ReplyTarget();
  ~ReplyTarget();  // calls still on their way are dropped
  ReplyTarget(const ReplyTarget&) = delete;
  ReplyTarget& operator=(const ReplyTarget&) = delete;

  const std::shared_ptr<ReplyLink>& Link() const noexcept { return m_link; }

 private:
  QObject m_context;
  std::shared_ptr<ReplyLink> m_link;
};

}  // namespace velmora
