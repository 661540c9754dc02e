// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver/receiver_worker.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "receiver/frequency_command.h"
#include "receiver/hidapi_transport.h"
#include "receiver/receiver.h"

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
  std::condition_variable wake;
  std::optional<Waiting> waiting;  // guarded by mutex
  bool lookWaiting = false;        // guarded by mutex
  bool stopped = false;            // guarded by mutex; the sink is only called under it
  // Read without the lock just before each write: the last chance not to send.
  std::atomic<bool> stopping{false};
  ReportSink sink;
  std::unique_ptr<HidTransport> transport;  // the thread's alone
};

ReceiverWorker::ReceiverWorker(ReportSink sink, std::unique_ptr<HidTransport> transport)
    : m_shared(std::make_shared<Shared>()) {
  m_shared->sink = std::move(sink);
  m_shared->transport = transport != nullptr
                            ? std::move(transport)
                            : std::make_unique<HidapiTransport>(kDongleVendorId, kDongleProductId);
  // Never joined: ending the window must not wait for a write the dongle does not take.
  std::thread([shared = m_shared] {
    Run(shared);
    // Ended: let go of the device layer and the window's sink at once, not when the window's
    // side lets go of the rest.
    shared->transport.reset();
    std::lock_guard lock(shared->mutex);
    shared->sink = nullptr;
  }).detach();
}

ReceiverWorker::~ReceiverWorker() { Stop(); }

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

void ReceiverWorker::Stop() noexcept {
  {
    std::lock_guard lock(m_shared->mutex);
    m_shared->stopped = true;
    m_shared->stopping = true;
    m_shared->waiting.reset();
    m_shared->lookWaiting = false;
  }
  m_shared->wake.notify_one();
}

TuningReport ReceiverWorker::Look(HidTransport& transport) {
  TuningReport report;
  report.look = true;
  HidHandle device = kNoHidHandle;
  if (OpenDongle(transport, device, report.outcome)) {
    report.outcome = TuningOutcome::Found;
    transport.Close(device);
  }
  report.writeReturned = ReceiverClock::now();
  return report;
}

void ReceiverWorker::Run(const std::shared_ptr<Shared>& shared) {
  pthread_setname_np(pthread_self(), "velmora-tuning");
  HidTransport& transport = *shared->transport;
  for (;;) {
    Waiting next{};
    bool look = false;
    {
      std::unique_lock lock(shared->mutex);
      shared->wake.wait(lock, [&] {
        return shared->stopped || shared->waiting.has_value() || shared->lookWaiting;
      });
      if (shared->stopped) return;
      if (shared->waiting.has_value()) {
        next = *shared->waiting;
        shared->waiting.reset();
      } else {
        look = true;
        shared->lookWaiting = false;
      }
    }

    if (look) {
      const TuningReport report = Look(transport);
      std::lock_guard lock(shared->mutex);
      if (shared->stopped) return;
      shared->sink(report);
      continue;
    }

    TuningReport report;
    report.request = next.request;
    report.frequencyKHz = next.frequencyKHz;
    HidHandle device = kNoHidHandle;
    if (!OpenDongle(transport, device, report.outcome)) {
      report.writeReturned = ReceiverClock::now();
    } else if (shared->stopping) {
      transport.Close(device);
      return;
    } else {
      report.outcome = SendFrequency(transport, device, next.frequencyKHz, kReplyTimeoutMs,
                                     report.writeReturned);
    }
    if (device != kNoHidHandle) transport.Close(device);

    std::lock_guard lock(shared->mutex);
    if (shared->stopped) return;
    shared->sink(report);
  }
}

}  // namespace velmora
