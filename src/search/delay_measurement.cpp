// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/delay_measurement.h"

#include <algorithm>

namespace velmora {

// Times how long the level takes to follow a tuning back to the channel. Each cycle waits for the
// report of the tuning away, a quiet slice, the report of the return and a loud slice; the median
// of the rises becomes the result. OnTuningReport ends the report phases and OnBlock the level
// phases, so the caller must carry out each returned tuning for the next report to come.
DelayMeasurement::DelayMeasurement(std::int32_t channelKHz, std::int32_t holdLevel) noexcept
    : m_channel(channelKHz), m_holdLevel(holdLevel) {}

DelayMeasurement::Step DelayMeasurement::OnTuningReport(std::int32_t frequencyKHz,
                                                        std::int64_t writeReturnedNs, bool taken) noexcept {
  Step step;
  Phase next;
  if (m_phase == Phase::AwayReport && frequencyKHz == FirstTuning()) {
    next = Phase::Fall;
  } else if (m_phase == Phase::BackReport && frequencyKHz == m_channel) {
    next = Phase::Rise;
  } else {
    return step;
  }
  if (!taken) {
    // Whatever the level does next, it does not time the receiver's delay. The channel is sent
    // once more either way: the search holds there and shows it.
    step.tune = m_channel;
    step.finished = DelayMeasureResult{false, 0, true};
    return step;
  }
  m_phase = next;
  m_tunedAtNs = writeReturnedNs;
  return step;
}

DelayMeasurement::Step DelayMeasurement::OnBlock(const SearchBlock& block) noexcept {
  Step step;
  if (m_phase == Phase::AwayReport || m_phase == Phase::BackReport) return step;
  const bool rising = m_phase == Phase::Rise;
  for (std::size_t i = 0; i < block.Slices(); ++i) {
    const std::int64_t sliceNs = block.firstSampleNs + static_cast<std::int64_t>(i) * kSearchSliceNs;
    // A slice that began before the write returned is skipped whole, even if it reaches past it.
    if (sliceNs < m_tunedAtNs) continue;  // still before the tuning
    const bool loud = block.slicePeaks[i] > m_holdLevel;
    if (loud != rising) continue;
    if (!rising) {
      // The rest of the block is dropped: its slices predate the tuning requested here.
      m_phase = Phase::BackReport;
      step.tune = m_channel;
      return step;
    }
    m_riseNs[m_cycle] = sliceNs - m_tunedAtNs;
    if (++m_cycle < kMeasureCycles) {
      m_phase = Phase::AwayReport;
      step.tune = FirstTuning();
      return step;
    }
    std::int64_t rises[kMeasureCycles];
    std::copy(std::begin(m_riseNs), std::end(m_riseNs), std::begin(rises));
    std::sort(std::begin(rises), std::end(rises));
    const std::int64_t medianMs = rises[kMeasureCycles / 2] / 1'000'000;
    // Rounds to the nearest 10 ms: 234 gives 230, 235 gives 240.
    step.finished = DelayMeasureResult{true, static_cast<std::int32_t>((medianMs + 5) / 10 * 10)};
    return step;
  }
  const auto blockNs = static_cast<std::int64_t>(block.Slices()) * kSearchSliceNs;
  // Reached only when no slice matched, so a match in the block that crosses the limit still
  // counts.
  if (block.firstSampleNs + blockNs - m_tunedAtNs > kMeasureTimeoutNs) {
    step.finished = DelayMeasureResult{false, 0};
    if (!rising) step.tune = m_channel;  // away from the channel: back to it
  }
  return step;
}

}  // namespace velmora
