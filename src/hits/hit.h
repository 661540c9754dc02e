// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One hit: one hold of the search on one frequency, and how it is written as text.

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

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

// What became of a hit's recording: filled once, on the file writer's thread, when the file
// was kept or given up; read from any thread. Shared by every copy of the hit.
class HitRecordingSlot {
 public:
  struct Value {
    bool known = false;        // the recording has ended one way or the other
    std::string relativePath;  // "2026-12-18/201503_146520kHz.flac"; empty when not kept
    std::string fullPath;      // the same in its folder
    bool cut = false;          // audio is missing from it: the recording fell behind
  };
  void Set(Value value);
  Value Get() const;

 private:
  mutable std::mutex m_mutex;
  Value m_value;
};

struct Hit {
  LocalTimestamp began;         // when the hold's first block arrived
  std::int64_t blocks = 0;      // blocks held, counted by their sequence numbers, >= 1
  std::int64_t blockMs = kBlockMs;  // how long each of those blocks lasted: 100, 50 or 25
  std::int32_t frequencyKHz = 0;
  std::int32_t peak = 0;        // highest block peak during the hold, 0..32768
  bool ongoing = false;         // the hold is still going on
  // The chosen channel list's name for the frequency when the hold began; empty when the
  // frequency is none of its channels, the channel has no name, or no list is chosen.
  QString channel;
  // When the run that found it began (kept hits of earlier runs keep theirs); all zero for a
  // kept hit whose run is not known.
  LocalTimestamp run;
  // The hit's audio in a file of its own; null when hits were not being recorded.
  std::shared_ptr<HitRecordingSlot> recording;
};

// "2026-12-18T20:15:03+01:00": ISO 8601, local time with its offset, whole seconds.
QString Iso8601Text(const LocalTimestamp& time);

// The hit's duration: its blocks times their length.
std::int64_t DurationMs(const Hit& hit) noexcept;

// A duration in seconds: with one decimal ("2.3", whole tenths as 100 ms blocks give), or with
// `hundredths` two ("2.35"; 25 ms blocks' odd multiples round half up: 2.325 s is "2.33").
QString DurationSecondsText(std::int64_t milliseconds, bool hundredths);
// The hit's duration, with two decimals when its blocks were shorter than 100 ms.
QString DurationSecondsText(const Hit& hit);

}  // namespace velmora
