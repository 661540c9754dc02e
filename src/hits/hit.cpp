// SPDX-License-Identifier: GPL-3.0-or-later
#include "hit.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstdlib>
#include <utility>

namespace velmora {

// Turns a hit's start and length into text using whole numbers, and passes a recording's outcome
// between threads through a locked slot. A moment is stored as UTC milliseconds plus the offset
// then in force, so formatting it later needs no look at the current time zone.
LocalTimestamp CurrentLocalTimestamp() {
  const QDateTime now = QDateTime::currentDateTime();
  return LocalTimestamp{now.toMSecsSinceEpoch(), now.offsetFromUtc()};
}

QString Iso8601Text(const LocalTimestamp& time) {
  const QDateTime local =
      QDateTime::fromMSecsSinceEpoch(time.msSinceEpoch, QTimeZone(time.utcOffsetSeconds));
  // The sign is written separately, so the parts come from the absolute offset: -12600 s gives 210
  // minutes, written "-03:30".
  const int offsetMinutes = std::abs(time.utcOffsetSeconds) / 60;
  return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
         (time.utcOffsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
         QStringLiteral("%1:%2")
             .arg(offsetMinutes / 60, 2, 10, QLatin1Char('0'))
             .arg(offsetMinutes % 60, 2, 10, QLatin1Char('0'));
}

std::int64_t DurationMs(const Hit& hit) noexcept { return hit.blocks * hit.blockMs; }

QString DurationSecondsText(std::int64_t milliseconds, bool hundredths) {
  // Whole tenths or hundredths: no floating point, so 3 blocks is "0.3" and never
  // "0.30000000000000004".
  if (!hundredths) {
    const std::int64_t tenths = milliseconds / 100;
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
  }
  // Adding 5 before dividing rounds to the nearest hundredth: 2325 ms becomes 233, written "2.33".
  const std::int64_t rounded = (milliseconds + 5) / 10;
  return QStringLiteral("%1.%2").arg(rounded / 100).arg(rounded % 100, 2, 10, QLatin1Char('0'));
}

QString DurationSecondsText(const Hit& hit) {
  return DurationSecondsText(DurationMs(hit), hit.blockMs % 100 != 0);
}

void HitRecordingSlot::Set(Value value) {
  // Set on the caller's own copy, so readers get the flag and the paths together.
  value.known = true;
  const std::lock_guard<std::mutex> guard(m_mutex);
  m_value = std::move(value);
}

HitRecordingSlot::Value HitRecordingSlot::Get() const {
  const std::lock_guard<std::mutex> guard(m_mutex);
  return m_value;
}

}  // namespace velmora
