// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/receiver_tuner.h"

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
}

ReceiverTuner::~ReceiverTuner() { Stop(); }

void ReceiverTuner::Tune(std::int32_t frequencyKHz) {
  const std::uint64_t request = m_worker->Request(frequencyKHz);
  if (request != 0) m_lastRequested = request;
}

bool ReceiverTuner::ExchangeInFlight() const noexcept { return m_lastReported != m_lastRequested; }

void ReceiverTuner::Stop() noexcept {
  m_stopped = true;
  m_worker->Stop();
}

void ReceiverTuner::OnReport(const TuningReport& report) {
  if (m_stopped) return;  // queued before the stop
  m_lastReported = report.request;
  Q_EMIT tuningReported(report);
}

}  // namespace velmora
