// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/receiver_tuner.h"

#include <QMetaObject>

#include "receiver/hid_transport.h"
#include "receiver/receiver_worker.h"

namespace velmora {

ReceiverTuner::ReceiverTuner(std::unique_ptr<HidTransport> transport, QObject* parent)
    : QObject(parent) {
  // Called on the worker's thread, never after Stop(), so `this` is alive.
  auto sink = [this](const TuningReport& report) { Keep(report); };
  // Room for the reports of many steps, so that neither side allocates while a search runs.
  m_waitingReports.reserve(32);
  m_takenReports.reserve(32);
  m_worker = std::make_unique<ReceiverWorker>(std::move(sink), std::move(transport));
  connect(&m_overdue, &DeadlineTimer::timeout, this, &ReceiverTuner::OnOverdue);
}

ReceiverTuner::~ReceiverTuner() { Stop(); }

void ReceiverTuner::Tune(std::int32_t frequencyKHz) {
  const std::uint64_t request = m_worker->Request(frequencyKHz);
  if (request == 0) return;
  m_lastRequested = request;
  {
    std::lock_guard lock(m_reportsMutex);
    m_newestRequest = request;
  }
  if (!m_overdue.IsActive()) m_overdue.StartIn(kTuningOverdueMs);
}

void ReceiverTuner::LookForReceiver() {
  if (!m_stopped) m_worker->RequestLook();
}

void ReceiverTuner::SetListener(ReceiverListener* listener) { m_listener = listener; }

void ReceiverTuner::SetReportsMayWait(bool mayWait) {
  bool take = false;
  {
    std::lock_guard lock(m_reportsMutex);
    m_reportsMayWait = mayWait;
    take = !mayWait && !m_waitingReports.empty();
  }
  if (take) TakeReports();
}

void ReceiverTuner::Keep(const TuningReport& report) {
  bool wake = false;
  {
    std::lock_guard lock(m_reportsMutex);
    m_waitingReports.push_back(report);
    // A report of the newest tuning, which the receiver took, tells nothing that cannot wait
    // for the next block; anything else is shown or acted on at once. The request number is
    // compared with >=: the worker may report a tuning before Tune() has noted its number.
    const bool mayWait = m_reportsMayWait && !m_overdueSaid && !report.look &&
                         report.outcome == TuningOutcome::Tuned && report.request >= m_newestRequest;
    if (!mayWait && !m_wakeUpPosted) wake = m_wakeUpPosted = true;
  }
  // A queued call returns at once; Qt drops it should this object be gone before it is
  // delivered.
  if (wake) QMetaObject::invokeMethod(this, [this] { TakeReports(); }, Qt::QueuedConnection);
}

void ReceiverTuner::TakeReports() {
  if (m_takingReports) return;  // called again from a listener: the loop below takes them
  m_takingReports = true;
  for (;;) {
    {
      std::lock_guard lock(m_reportsMutex);
      m_wakeUpPosted = false;
      if (m_waitingReports.empty()) break;
      m_takenReports.swap(m_waitingReports);
    }
    for (const TuningReport& report : m_takenReports) OnReport(report);
    m_takenReports.clear();
  }
  m_takingReports = false;
}

void ReceiverTuner::OnOverdue() {
  TakeReports();  // one may have waited for a block that did not come
  if (m_stopped || !ExchangeInFlight()) return;
  {
    std::lock_guard lock(m_reportsMutex);
    m_overdueSaid = true;  // the report that ends it must clear the status line at once
  }
  if (m_listener != nullptr) m_listener->OnTuningOverdue();
}

bool ReceiverTuner::ExchangeInFlight() const noexcept { return m_lastReported != m_lastRequested; }

void ReceiverTuner::Stop() noexcept {
  m_stopped = true;
  m_overdue.Stop();
  m_workerEnded = m_worker->Stop();
}

void ReceiverTuner::OnReport(const TuningReport& report) {
  if (m_stopped) return;  // queued before the stop
  if (!report.look) {
    m_lastReported = report.request;
    {
      std::lock_guard lock(m_reportsMutex);
      m_overdueSaid = false;
    }
    // Still one on its way (replaced while this one was sent): its wait starts now.
    if (ExchangeInFlight()) m_overdue.StartIn(kTuningOverdueMs);
    else m_overdue.Stop();
  }
  if (m_listener != nullptr) m_listener->OnReceiverReport(report);
  Q_EMIT tuningReported(report);
}

}  // namespace velmora
