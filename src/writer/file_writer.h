// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One thread of its own (named velmora-files) that does the program's file work, one job at a
// time in the order posted: the hits file's appends, Export..., the recordings, and whatever
// else may block on a disk, a pipe or a device. Whoever posts never waits for it; a job hands
// its result back by itself (a queued call, see hits/reply_target.h).
//
// The thread starts with the first job. It takes no signal: SIGTERM and the like keep going to
// the window's thread, and a SIGPIPE from a write into a pipe whose reader went away stays
// with the writing job, which sees EPIPE (ConsumePendingSigpipe()).
//
// Stop() waits a bounded time for the queued jobs; a job stuck in the kernel (a hung network
// file system) is left to itself with the thread, and the jobs behind it are dropped, so the
// end of the program never hangs on a file. Jobs must then keep alive whatever they use
// (shared ownership), since the writer's owner may be gone when they return.
//
// Post(), Stop() and Ended() may be called from any thread, but Stop() not from a job.

#include <chrono>
#include <functional>
#include <memory>

namespace velmora {

// How long the end of the program waits for file work still queued or under way.
inline constexpr std::chrono::milliseconds kFileWriterEndWait{1000};

class FileWriter {
 public:
  using Job = std::function<void()>;

  FileWriter();
  ~FileWriter();  // Stop(kFileWriterEndWait)
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Queues `job` and returns at once. False, and the job is dropped, once Stop() was called.
  bool Post(Job job);

  // Takes no more jobs and lets the thread finish those queued, for at most `wait`. True when
  // the thread has ended (or never started); false when it is still inside a job, which is
  // then left running on its own while the jobs still queued are dropped. Later calls return
  // at once with the same answer as Ended().
  bool Stop(std::chrono::milliseconds wait);

  // The thread has ended, or was never started. False while running, and for good when Stop()
  // had to leave a stuck job behind.
  bool Ended() const;

 private:
  struct State;
  static void Run(const std::shared_ptr<State>& state);
  std::shared_ptr<State> m_state;
};

// After a write() that failed with EPIPE on the writer thread: takes the SIGPIPE the kernel
// raised for it off the thread, so it is not delivered later. Any thread that blocks SIGPIPE.
void ConsumePendingSigpipe();

}  // namespace velmora
