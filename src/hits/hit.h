// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One hit: one hold of the search on one frequency, and how it is written as text.

#include <QString>
#include <cstdint>

#include "search/block_geometry.h"

namespace velmora {

// A moment of local time: when it was (UTC) and the local offset in effect then, so that a
// written time keeps the offset it had even across a change of summer time.
struct LocalTimestamp {
  std::int64_t msSinceEpoch = 0;   // UTC
  std::int32_t utcOffsetSeconds = 0;
};

// The present local time.
LocalTimestamp CurrentLocalTimestamp();

struct Hit {
  LocalTimestamp began;         // when the hold's first block arrived
  std::int64_t blocks = 0;      // blocks held (of kBlockMs each), counted by their sequence numbers, >= 1
  std::int32_t frequencyKHz = 0;
  std::int32_t peak = 0;        // highest block peak during the hold, 0..32768
  bool ongoing = false;         // the hold is still going on
};

// "2026-12-18T20:15:03+01:00": ISO 8601, local time with its offset, whole seconds.
QString Iso8601Text(const LocalTimestamp& time);

// The hit's duration in seconds with one decimal ("2.3"), from its block count.
QString DurationSecondsText(std::int64_t blocks);

}  // namespace velmora
