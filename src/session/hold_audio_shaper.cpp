// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/hold_audio_shaper.h"

#include <limits>

namespace velmora {

// Keeps the latest kHistory tunings in a ring and combines them with a hold's blocks into one
// HitAudioShape. Begin resets the shape and stores the block's position and time, against which
// PositionHeard converts later times. Extend then moves the end, and OnTuning closes the
// going-back range once the held frequency is reported again.
void HoldAudioShaper::OnTuning(std::int32_t frequencyKHz, std::int64_t writeReturnedNs) noexcept {
  m_tunings[m_tuningCount % kHistory] = Tuning{frequencyKHz, writeReturnedNs};
  ++m_tuningCount;
  if (m_awaitingReturn && frequencyKHz == m_heldKHz) {
    m_awaitingReturn = false;
    m_shape.goingBack->end = PositionHeard(writeReturnedNs);
  }
}

std::uint64_t HoldAudioShaper::PositionHeard(std::int64_t writeReturnedNs) const noexcept {
  return PositionAtTime(writeReturnedNs + m_delayNs, m_referencePosition, m_referenceNs);
}

const HitAudioShape& HoldAudioShaper::Begin(std::int32_t frequencyKHz, const BlockRecord& block,
                                            std::int32_t holdLevel) noexcept {
  m_shape = HitAudioShape{};
  m_heldKHz = frequencyKHz;
  m_awaitingReturn = false;
  m_referencePosition = block.firstSample;
  m_referenceNs = block.firstSampleNs;
  int firstLoud = 0;
  // A peak equal to holdLevel is not loud: with level 5 and peaks 3, 5, 9 the loop stops at slice
  // 2.
  while (firstLoud < block.sliceCount && block.slicePeaks[static_cast<std::size_t>(firstLoud)] <= holdLevel) {
    ++firstLoud;
  }
  if (firstLoud == block.sliceCount) firstLoud = 0;  // no slices known: the block's start
  m_shape.holdBegin = block.firstSample;
  m_shape.firstLoud = block.firstSample + static_cast<std::uint64_t>(firstLoud) * kSliceFrames;
  Extend(block);
  if (m_delayNs == 0 || block.firstSampleNs == 0) return m_shape;

  // The held frequency's last tuning, and the one after it if the search had gone on.
  const std::uint64_t kept = m_tuningCount < kHistory ? m_tuningCount : kHistory;
  // Newest first. After tunings 100, 105, 110 a hold on 105 matches at back 2: its own audio
  // starts from that tuning, and the range going back starts from 110's, open-ended until 105 is
  // reported again.
  for (std::uint64_t back = 1; back <= kept; ++back) {
    const std::uint64_t index = m_tuningCount - back;
    const Tuning& tuning = m_tunings[index % kHistory];
    if (tuning.frequencyKHz != frequencyKHz) continue;
    m_shape.ownAudioFrom = PositionHeard(tuning.writeReturnedNs);
    if (back > 1) {
      const Tuning& next = m_tunings[(index + 1) % kHistory];
      m_shape.goingBack = SampleRange{PositionHeard(next.writeReturnedNs),
                                      std::numeric_limits<std::uint64_t>::max()};
      m_awaitingReturn = true;
    }
    break;
  }
  return m_shape;
}

const HitAudioShape& HoldAudioShaper::Extend(const BlockRecord& block) noexcept {
  const std::uint64_t end = block.firstSample + static_cast<std::uint64_t>(block.sliceCount) * kSliceFrames;
  // The end only grows, so a repeated or older block cannot shorten the hold.
  if (end > m_shape.end) m_shape.end = end;
  return m_shape;
}

}  // namespace velmora
