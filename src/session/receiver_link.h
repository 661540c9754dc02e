// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the search session needs of its receiver: a tuner that takes a frequency at once and
// sends it on elsewhere, and can say whether the last one is still on its way; and, for the
// status line, what became of each tuning and of each look for the receiver.

#include "receiver/tuning_report.h"
#include "search/search_view.h"

namespace velmora {

// Hears, on the window's thread, what the receiver link found out.
class ReceiverListener {
 public:
  // One per tuning sent and per look, in the order they ended.
  virtual void OnReceiverReport(const TuningReport& report) = 0;
  // The newest tuning handed over has been neither sent nor given up for kTuningOverdueMs.
  virtual void OnTuningOverdue() = 0;

 protected:
  ~ReceiverListener() = default;
};

// A tuning not yet sent after this long counts as the receiver not answering.
inline constexpr int kTuningOverdueMs = 500;

class ReceiverLink : public FrequencyTuner {
 public:
  // Hands `frequencyKHz` over and returns at once (FrequencyTuner).
  void Tune(std::int32_t frequencyKHz) override = 0;

  // True while a frequency handed to Tune() has not yet been written to the receiver and
  // answered (or given up at the reply bound). The search makes no step meanwhile.
  virtual bool ExchangeInFlight() const noexcept = 0;

  // Nothing handed over after it is sent; the last frequency handed over before it is sent if
  // the link gets to it within a bound, else dropped. Nothing is reported any more. Waits at
  // most a bound (kStopWaitMs for the dongle's link) and never longer. The session calls it
  // when the window ends, before the fields are saved.
  virtual void Stop() noexcept = 0;

  // Looks for the receiver without tuning it (finds it, opens it, closes it; writes nothing),
  // elsewhere than on the calling thread, and returns at once; the outcome reaches the
  // listener as a report with `look` set. A link that cannot look does nothing.
  virtual void LookForReceiver() {}

  // Who hears of reports and overdue tunings from now on; nullptr for nobody. The listener
  // must outlive its registration. A link that reports nothing ignores it.
  virtual void SetListener(ReceiverListener* listener) { (void)listener; }

  // Whether the report of a tuning the receiver took may wait for the session's next wake-up,
  // which takes it with TakeReports(), instead of waking the window's thread on its own: the
  // session allows it only while a search runs, whose next block comes anyway and is judged
  // after the reports it takes. Looks, tunings that failed or were replaced while they were
  // sent, and the first report after an overdue never wait. Off at first. A link that reports
  // at once ignores it.
  virtual void SetReportsMayWait(bool mayWait) { (void)mayWait; }
  // Hands every report still waiting to the listener now, oldest first (the window's thread).
  virtual void TakeReports() {}
};

}  // namespace velmora
