// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver/receiver_worker.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "receiver/hidapi_transport.h"

namespace velmora {

namespace {

struct Waiting {
  std::uint64_t request;
  std::int32_t frequencyKHz;
};

}  // namespace

// Everything the thread and the window's side share. The thread holds a reference of its own,
// so this lives as long as the longer of the two.
struct ReceiverWorker::Shared {
  std::mutex mutex;
  std::condition_variable wake;     // the thread waits on it for work or the stop
  std::condition_variable endedCv;  // Stop() waits on it for the thread's end
  std::optional<Waiting> waiting;   // guarded by mutex
  bool lookWaiting = false;         // guarded by mutex
  bool runningLook = false;         // guarded by mutex: the exchange under way is a look
  bool stopped = false;             // guarded by mutex; the sink is only called under it
  bool ended = false;               // guarded by mutex: the thread has let go of everything
  ReceiverClock::time_point sendBy{};  // after the stop: the waiting tuning goes only until then
  ReceiverClock::time_point stopDeadline{};  // how long Stop() waits, from the first call
  // Read by the exchange between its steps: the exchange under way is not wanted any more.
  std::atomic<bool> callOff{false};
  ReportSink sink;
  std::unique_ptr<HidTransport> transport;  // the thread's alone
};

ReceiverWorker::ReceiverWorker(ReportSink sink, std::unique_ptr<HidTransport> transport)
    : m_shared(std::make_shared<Shared>()) {
  m_shared->sink = std::move(sink);
  m_shared->transport = transport != nullptr
                            ? std::move(transport)
                            : std::make_unique<HidapiTransport>(kDongleVendorId, kDongleProductId);
  m_thread = std::thread([shared = m_shared] {
    Run(*shared);
    // Let go of the device layer and the window's sink at once, not when the window's side
    // lets go of the rest, and only then say so: after that nothing of the caller's is touched.
    shared->transport.reset();
    std::lock_guard lock(shared->mutex);
    shared->sink = nullptr;
    shared->ended = true;
    shared->endedCv.notify_all();
  });
}

ReceiverWorker::~ReceiverWorker() {
  if (!Stop() && m_thread.joinable()) m_thread.detach();  // stuck in the kernel; see Stop()
}

std::uint64_t ReceiverWorker::Request(std::int32_t frequencyKHz) {
  {
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->stopped) return 0;
    m_shared->waiting = Waiting{++m_lastRequest, frequencyKHz};
  }
  m_shared->wake.notify_one();
  return m_lastRequest;
}

void ReceiverWorker::RequestLook() {
  {
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->stopped) return;
    m_shared->lookWaiting = true;
  }
  m_shared->wake.notify_one();
}

bool ReceiverWorker::Stop() noexcept {
  std::unique_lock lock(m_shared->mutex);
  if (!m_shared->stopped) {
    const ReceiverClock::time_point now = ReceiverClock::now();
    m_shared->stopped = true;
    m_shared->sendBy = now + std::chrono::milliseconds(kReplyTimeoutMs);
    m_shared->stopDeadline = now + std::chrono::milliseconds(kStopWaitMs);
    m_shared->lookWaiting = false;
    // Only the newest tuning is worth the wait; a look is worth none.
    if (m_shared->waiting.has_value() || m_shared->runningLook) m_shared->callOff = true;
    m_shared->wake.notify_one();
  }
  const bool ended = m_shared->endedCv.wait_until(lock, m_shared->stopDeadline,
                                                  [this] { return m_shared->ended; });
  lock.unlock();
  if (ended && m_thread.joinable()) m_thread.join();
  return ended;
}

void ReceiverWorker::Run(Shared& shared) {
  pthread_setname_np(pthread_self(), "velmora-tuning");
  HidTransport& transport = *shared.transport;
  for (;;) {
    ExchangeRequest next;
    {
      std::unique_lock lock(shared.mutex);
      shared.wake.wait(lock, [&] {
        return shared.stopped || shared.waiting.has_value() || shared.lookWaiting;
      });
      if (shared.stopped && (!shared.waiting.has_value() || ReceiverClock::now() > shared.sendBy))
        return;
      if (shared.waiting.has_value()) {
        next.request = shared.waiting->request;
        next.frequencyKHz = shared.waiting->frequencyKHz;
        shared.waiting.reset();
      } else {
        next.look = true;
        shared.lookWaiting = false;
      }
      shared.runningLook = next.look;
      // A call-off was meant for the exchange before this one.
      shared.callOff = false;
    }

    const std::optional<TuningReport> report = Exchange(transport, next, &shared.callOff);

    std::lock_guard lock(shared.mutex);
    shared.runningLook = false;
    if (shared.stopped || !report) continue;  // the loop ends it, or sends the one waiting
    shared.sink(*report);
  }
}

}  // namespace velmora
