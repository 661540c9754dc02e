// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Measures how late the receiver's audio follows a tuning, on a live channel: tunes 100 kHz
// away, waits for the level to fall to the hold level or below, tunes back, waits for it to
// rise above, three times. Each change is timed from the tuning's write return to the start of
// the first slice past the hold level; the delay is the median of the three times back (a
// squelch tail can lengthen the falls), rounded to 10 ms. A change that does not come within
// 2 s of its tuning ends the measurement without a result. So does a tuning away or back that
// the receiver did not take (its report says it was not written or not answered): a level
// change then would be the receiver's coming and going, not its delay.
//
// A plain state machine: the caller sends the tunings it asks for and feeds it the tuning
// reports and the blocks. One thread.

#include <cstdint>
#include <optional>

#include "search/search_input.h"
#include "search/wrapping_arithmetic.h"

namespace velmora {

inline constexpr std::int32_t kMeasureOffsetKHz = 100;
inline constexpr int kMeasureCycles = 3;
inline constexpr std::int64_t kMeasureTimeoutNs = 2'000'000'000;

struct DelayMeasureResult {
  bool measured = false;     // false: no figure (see tuningNotTaken)
  std::int32_t delayMs = 0;  // when measured
  // Not measured because the receiver did not take a tuning away or back; otherwise a level
  // change did not come in time.
  bool tuningNotTaken = false;
};

// Hears the end of a measurement (not of a cancelled one), on the search's thread.
class DelayMeasureListener {
 public:
  virtual ~DelayMeasureListener() = default;
  virtual void OnDelayMeasured(const DelayMeasureResult& result) = 0;
};

class DelayMeasurement {
 public:
  DelayMeasurement(std::int32_t channelKHz, std::int32_t holdLevel) noexcept;

  std::int32_t Channel() const noexcept { return m_channel; }
  // The tuning that begins it (away from the channel).
  // Wraps as the search's own steps do: 2147483600 + 100 is -2147483596.
  std::int32_t FirstTuning() const noexcept { return WrappingAdd(m_channel, kMeasureOffsetKHz); }

  // What the caller has to do after a report or a block: tune somewhere, or take the result
  // (it is over).
  struct Step {
    std::optional<std::int32_t> tune;
    std::optional<DelayMeasureResult> finished;
  };

  // `taken`: the receiver took the tuning (it was written and answered).
  Step OnTuningReport(std::int32_t frequencyKHz, std::int64_t writeReturnedNs, bool taken = true) noexcept;
  Step OnBlock(const SearchBlock& block) noexcept;

 private:
  enum class Phase { AwayReport, Fall, BackReport, Rise };

  std::int32_t m_channel;
  std::int32_t m_holdLevel;
  Phase m_phase = Phase::AwayReport;
  std::int64_t m_tunedAtNs = 0;
  int m_cycle = 0;
  std::int64_t m_riseNs[kMeasureCycles] = {};
};

}  // namespace velmora
