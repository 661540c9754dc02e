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
//   - Every tuning and look is one Exchange (receiver/frequency_command.h), the same that
//     TuneReceiver runs.
//   - For every tuning it sends the worker calls the report sink once, on its own thread, with
//     the request's number, the frequency, the outcome and the time the write returned
//     (receiver/tuning_report.h). The sink must queue the report and return without waiting for
//     anybody. A request that was replaced before it was sent gets no report; the newest request
//     always gets one (unless Stop() comes first), so "every request reported" means the
//     receiver is idle.
//   - RequestLook() asks the worker to look for the receiver without tuning it: find it, open
//     it, close it, write nothing. A waiting tuning goes first; looks asked for while one waits
//     are one look. Each look is reported like a tuning, with `look` set (tuning_report.h).
//   - Stop() ends the worker and waits for its thread at most kStopWaitMs. Once it has begun:
//     no report is delivered, Request() does nothing, a waiting look is dropped and a look under
//     way gives up at its next step. A tuning still waiting is sent if the worker is free for it
//     within kReplyTimeoutMs, else dropped; the exchange under way is given up at its next step
//     when a newer tuning waits behind it. A write already under way is left to finish (or to
//     block) on its own, its device is closed after it.
//     Stop() returns true once the thread has ended and been joined. False means it is still
//     inside a write the dongle does not take: the thread then holds everything it touches (the
//     transport, the sink, the waiting request) and frees it when it ends, but it may outlive
//     the process's static objects, so the owner must end the process with _exit rather than
//     return from main.
//
// THREADING: Request(), Stop() and the destructor are called from one thread (the window's).

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "receiver/frequency_command.h"
#include "receiver/hid_transport.h"
#include "receiver/tuning_report.h"

namespace velmora {

// The longest Stop() waits: the exchange under way may still wait out its reply, and a tuning
// waiting behind it gets its own.
inline constexpr int kStopWaitMs = 2 * kReplyTimeoutMs;

class ReceiverWorker {
 public:
  using ReportSink = std::function<void(const TuningReport& report)>;

  // Starts the worker thread. `transport` is used only on that thread; with none given it is
  // hidapi, listing only the receiver's vendor and product ids.
  explicit ReceiverWorker(ReportSink sink, std::unique_ptr<HidTransport> transport = nullptr);
  // Stop(); a thread still stuck is left to end on its own (see the contract).
  ~ReceiverWorker();
  ReceiverWorker(const ReceiverWorker&) = delete;
  ReceiverWorker& operator=(const ReceiverWorker&) = delete;

  // Asks for `frequencyKHz` to be sent; returns the request's number (1, 2, ... in the order
  // asked; 0 after Stop()).
  std::uint64_t Request(std::int32_t frequencyKHz);

  // Asks for one look for the receiver (see the contract above); nothing after Stop().
  void RequestLook();

  // See the contract above. Again after it returned false it waits no longer than the first
  // call's bound allowed, and tells whether the thread has ended since.
  bool Stop() noexcept;

 private:
  struct Shared;
  static void Run(Shared& shared);

  std::shared_ptr<Shared> m_shared;
  std::thread m_thread;
  std::uint64_t m_lastRequest = 0;
};

}  // namespace velmora
