// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The real receiver dongle as the window's receiver: every tuning goes to a ReceiverWorker
// (receiver/receiver_worker.h), which sends it on a thread of its own, and comes back here as a
// report on the window's thread. The worker leaves each report in a list under a lock; a queued
// call wakes the window's thread for it unless the report may wait for the session's next
// wake-up (SetReportsMayWait), so a search does not wake the window twice per step.

#include <QObject>
#include <memory>
#include <mutex>
#include <vector>

#include "receiver/hid_transport.h"
#include "receiver/tuning_report.h"
#include "session/deadline_timer.h"
#include "session/receiver_link.h"

namespace velmora {

class ReceiverWorker;

class ReceiverTuner final : public QObject, public ReceiverLink {
  Q_OBJECT

 public:
  // The worker talks to `transport` (hidapi when none is given). Lives on the window's thread;
  // reports arrive through its event loop.
  explicit ReceiverTuner(std::unique_ptr<HidTransport> transport = nullptr,
                         QObject* parent = nullptr);
  ~ReceiverTuner() override;  // Stop()

  // ReceiverLink
  void Tune(std::int32_t frequencyKHz) override;
  bool ExchangeInFlight() const noexcept override;
  // Stops the worker, waiting for it at most kStopWaitMs (receiver/receiver_worker.h).
  void Stop() noexcept override;
  void LookForReceiver() override;
  void SetListener(ReceiverListener* listener) override;
  void SetReportsMayWait(bool mayWait) override;
  void TakeReports() override;

  // True unless Stop() left the worker stuck inside a write the dongle does not take; the
  // program must then end with _exit, so no static object is destroyed under it.
  bool WorkerEnded() const noexcept { return m_workerEnded; }

 Q_SIGNALS:
  // One per tuning sent and per look, in the order they ended, on the window's thread; none
  // after Stop(). The listener hears of each first.
  void tuningReported(const velmora::TuningReport& report);

 private:
  // The worker's sink, on its thread: keeps the report, and wakes the window's thread for it
  // unless it may wait.
  void Keep(const TuningReport& report);
  void OnReport(const TuningReport& report);

  void OnOverdue();

  std::unique_ptr<ReceiverWorker> m_worker;
  ReceiverListener* m_listener = nullptr;
  // Runs from the first tuning handed over while none was in flight until one is reported; a
  // deadline timer, so that a tuning per block arms no new timer each time.
  DeadlineTimer m_overdue;
  std::uint64_t m_lastRequested = 0;
  std::uint64_t m_lastReported = 0;

  std::mutex m_reportsMutex;  // guards the five below, which the worker's sink reads and writes
  std::vector<TuningReport> m_waitingReports;
  std::uint64_t m_newestRequest = 0;
  bool m_reportsMayWait = false;
  bool m_overdueSaid = false;    // since the last tuning's report
  bool m_wakeUpPosted = false;   // a queued TakeReports() is on its way
  // The window's thread: the reports being handed on, and whether that is under way.
  std::vector<TuningReport> m_takenReports;
  bool m_takingReports = false;
  bool m_stopped = false;
  bool m_workerEnded = true;
};

}  // namespace velmora
