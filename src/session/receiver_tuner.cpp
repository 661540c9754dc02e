// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/receiver_tuner.h"

#include <QMetaObject>

#include "receiver/hid_transport.h"
#include "receiver/receiver_worker.h"

namespace velmora {

ReceiverTuner::ReceiverTuner(std::unique_ptr<HidTransport> transport, QObject* parent)
    : QObject(parent) {
  // Called on the worker's thread, never after Stop(), so `this` is alive. A queued call
  // returns at once; Qt drops it should this object be gone before it is delivered.
  auto sink = [this](const TuningReport& report) {
    QMetaObject::invokeMethod(this, [this, report] { OnReport(report); }, Qt::QueuedConnection);
  };
  m_worker = std::make_unique<ReceiverWorker>(std::move(sink), std::move(transport));
  connect(&m_overdue, &DeadlineTimer::timeout, this, &ReceiverTuner::OnOverdue);
}

ReceiverTuner::~ReceiverTuner() { Stop(); }

void ReceiverTuner::Tune(std::int32_t frequencyKHz) {
  const std::uint64_t request = m_worker->Request(frequencyKHz);
  if (request == 0) return;
  m_lastRequested = request;
  if (!m_overdue.IsActive()) m_overdue.StartIn(kTuningOverdueMs);
}

void ReceiverTuner::LookForReceiver() {
  if (!m_stopped) m_worker->RequestLook();
}

void ReceiverTuner::SetListener(ReceiverListener* listener) { m_listener = listener; }

void ReceiverTuner::OnOverdue() {
  if (m_stopped || !ExchangeInFlight()) return;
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
    // Still one on its way (replaced while this one was sent): its wait starts now.
    if (ExchangeInFlight()) m_overdue.StartIn(kTuningOverdueMs);
    else m_overdue.Stop();
  }
  if (m_listener != nullptr) m_listener->OnReceiverReport(report);
  Q_EMIT tuningReported(report);
}

}  // namespace velmora
