// SPDX-License-Identifier: GPL-3.0-or-later
#include "writer/file_writer.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace velmora {

// Shared with the thread, which keeps it alive when Stop() leaves it behind.
struct FileWriter::State {
  std::mutex mutex;
  std::condition_variable work;      // a job came, or stopping
  std::condition_variable finished;  // the thread left its loop
  std::deque<Job> jobs;
  std::thread thread;
  bool started = false;
  bool stopping = false;
  bool threadFinished = false;
  bool ended = false;
};

FileWriter::FileWriter() : m_state(std::make_shared<State>()) {}

FileWriter::~FileWriter() { Stop(kFileWriterEndWait); }

bool FileWriter::Post(Job job) {
  std::unique_lock<std::mutex> lock(m_state->mutex);
  if (m_state->stopping) return false;
  m_state->jobs.push_back(std::move(job));
  if (!m_state->started) {
    m_state->started = true;
    // The thread is born with every asynchronous signal blocked, so none is ever handled on
    // it; faults stay deliverable for the sanitizers and the default crash.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) sigdelset(&all, fault);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    m_state->thread = std::thread([state = m_state] { Run(state); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  } else {
    m_state->work.notify_one();
  }
  return true;
}

bool FileWriter::Stop(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(m_state->mutex);
  if (m_state->stopping) return !m_state->started || m_state->ended;
  m_state->stopping = true;
  if (!m_state->started) return true;
  m_state->work.notify_one();
  if (m_state->finished.wait_for(lock, wait, [this] { return m_state->threadFinished; })) {
    lock.unlock();
    m_state->thread.join();
    lock.lock();
    m_state->ended = true;
    return true;
  }
  // Stuck in a job: what is still queued would only wait behind it.
  std::deque<Job> dropped;
  dropped.swap(m_state->jobs);
  m_state->thread.detach();
  lock.unlock();
  return false;
}

bool FileWriter::Ended() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return !m_state->started || m_state->ended;
}

void ConsumePendingSigpipe() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  const timespec now{0, 0};
  while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
  }
}

void FileWriter::Run(const std::shared_ptr<State>& state) {
  // Named so that top -H and the benchmarks tell the file work from the window's thread.
  pthread_setname_np(pthread_self(), "velmora-files");
  std::unique_lock<std::mutex> lock(state->mutex);
  for (;;) {
    state->work.wait(lock, [&state] { return !state->jobs.empty() || state->stopping; });
    if (state->jobs.empty()) break;  // stopping, and nothing left to do
    FileWriter::Job job = std::move(state->jobs.front());
    state->jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what it held goes here, not under the lock
    lock.lock();
  }
  state->threadFinished = true;
  state->finished.notify_all();
}

}  // namespace velmora
