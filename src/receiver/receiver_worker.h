// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sends the window's tunings to the receiver on a thread of its own, so that a dongle that is
// slow to take a write (the system lets a HID write block for seconds) never holds up the
// window.
//
// CONTRACT
//   - Request() hands over a frequency and returns at once. The worker sends one tuning at a
//     time, in the order asked for; a request made while an earlier one still waits to be sent
//     replaces it, so the newest is the one sent next and the one it replaced is never sent.
//   - For every tuning it sends the worker calls the report sink once, on its own thread, with
//     the request's number, the frequency, the outcome and the time the write returned
//     (receiver/tuning_report.h). The sink must queue the report and return without waiting for
//     anybody. A request that was replaced before it was sent gets no report; the newest request
//     always gets one (unless Stop() comes first), so "every request reported" means the
//     receiver is idle.
//   - RequestLook() asks the worker to look for the receiver without tuning it: find it, open
//     it, close it, write nothing. A waiting tuning goes first; looks asked for while one waits
//     are one look. Each look is reported like a tuning, with `look` set (tuning_report.h).
//   - Stop() never waits for the worker. Once it has returned: no further report is delivered,
//     the tuning still waiting to be sent is dropped, and no write starts any more; a write
//     already under way is left to finish (or to block) on its own, its device is closed after
//     it. Request() after Stop() does nothing.
//   - The worker's thread owns everything it touches (the transport, the sink, the waiting
//     request): it is never joined, outlives this object if it must and frees all of it when it
//     ends. It may still be inside a blocked write when the process ends.
//
// THREADING: Request(), Stop() and the destructor are called from one thread (the window's).

#include <cstdint>
#include <functional>
#include <memory>

#include "receiver/hid_transport.h"
#include "receiver/tuning_report.h"

namespace velmora {

class ReceiverWorker {
 public:
  using ReportSink = std::function<void(const TuningReport& report)>;

  // Starts the worker thread. `transport` is used only on that thread; with none given it is
  // hidapi, listing only the receiver's vendor and product ids.
  explicit ReceiverWorker(ReportSink sink, std::unique_ptr<HidTransport> transport = nullptr);
  ~ReceiverWorker();  // Stop()
  ReceiverWorker(const ReceiverWorker&) = delete;
  ReceiverWorker& operator=(const ReceiverWorker&) = delete;

  // Asks for `frequencyKHz` to be sent; returns the request's number (1, 2, ... in the order
  // asked; 0 after Stop()).
  std::uint64_t Request(std::int32_t frequencyKHz);

  // Asks for one look for the receiver (see the contract above); nothing after Stop().
  void RequestLook();

  // See the contract above. Idempotent.
  void Stop() noexcept;

 private:
  struct Shared;
  static void Run(const std::shared_ptr<Shared>& shared);
  // Finds and opens the receiver, closes it again; writes nothing.
  static TuningReport Look(HidTransport& transport);

  std::shared_ptr<Shared> m_shared;
  std::uint64_t m_lastRequest = 0;
};

}  // namespace velmora
