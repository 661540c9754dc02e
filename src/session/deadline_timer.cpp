// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/deadline_timer.h"

#include <chrono>

namespace velmora {

std::int64_t DeadlineTimer::SteadyNowNs() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

DeadlineTimer::DeadlineTimer(QObject* parent, Clock clock) : QObject(parent), m_clock(clock) {
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &DeadlineTimer::OnTimer);
}

void DeadlineTimer::StartIn(std::int64_t ms) {
  const std::int64_t now = m_clock();
  m_deadlineNs = now + ms * 1'000'000;
  // Armed again when the QTimer would run out after the deadline, or in the second half of the
  // wait: a deadline moved on at every block then arms it once every half wait at most, and
  // the QTimer never runs out early (an extra wake-up) while the deadline keeps moving.
  const std::int64_t left = *m_deadlineNs - now;
  if (!m_timer.isActive() || m_armedForNs > *m_deadlineNs || m_armedForNs - now < left / 2) Arm(now);
}

void DeadlineTimer::Arm(std::int64_t nowNs) {
  const std::int64_t left = *m_deadlineNs - nowNs;
  // Whole milliseconds, rounded up, so the QTimer never runs out before the deadline is due.
  const std::int64_t ms = left <= 0 ? 0 : (left + 999'999) / 1'000'000;
  m_armedForNs = nowNs + ms * 1'000'000;
  m_timer.start(static_cast<int>(ms));
}

void DeadlineTimer::OnTimer() {
  if (!m_deadlineNs) return;  // stopped since it was armed
  const std::int64_t now = m_clock();
  if (now < *m_deadlineNs) {
    Arm(now);  // the deadline moved on since
    return;
  }
  m_deadlineNs.reset();
  Q_EMIT timeout();
}

}  // namespace velmora
