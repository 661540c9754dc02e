// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/delay_attribution.h"

#include <algorithm>

namespace velmora {

namespace {

// How far before a tuning's audio is due a loud onset may be and still be put down to it. At
// short step times less: each tuning is heard for only one step, and a delay set too short
// must not hand its onset on to the next one. Two fifths of a step keep a delay set 10 ms too
// long or too short on the channel at 25 ms.
constexpr std::int64_t kOnsetToleranceNs = 30'000'000;
std::int64_t OnsetToleranceNs(std::int32_t stepTimeMs) noexcept {
  return std::min(kOnsetToleranceNs, stepTimeMs * std::int64_t{400'000});
}

bool Contains(std::span<const std::int32_t> sorted, std::int32_t frequencyKHz) noexcept {
  return std::binary_search(sorted.begin(), sorted.end(), frequencyKHz);
}

}  // namespace

void DelayAttribution::SetOptions(std::int32_t delayMs, std::int32_t holdLevel, std::int32_t stepTimeMs) noexcept {
  m_delayNs = static_cast<std::int64_t>(delayMs) * 1'000'000;
  m_holdLevel = holdLevel;
  m_onsetToleranceNs = OnsetToleranceNs(ValidStepTimeMs(stepTimeMs));
  if (m_delayNs == 0) Forget();
}

void DelayAttribution::OnTuningReport(std::int32_t frequencyKHz, std::int64_t writeReturnedNs) noexcept {
  m_tunings[m_tuningNext] = ReportedTuning{frequencyKHz, writeReturnedNs};
  m_tuningNext = (m_tuningNext + 1) % kTuningHistory;
  if (m_tuningCount < kTuningHistory) ++m_tuningCount;
  if (m_waitForOwnAudio && !m_waitForOwnAudio->reported &&
      m_waitForOwnAudio->frequencyKHz == frequencyKHz) {
    m_waitForOwnAudio->reported = true;
    m_waitForOwnAudio->fromNs = writeReturnedNs + m_delayNs;
  }
}

void DelayAttribution::Forget() noexcept {
  m_waitForOwnAudio.reset();
  m_leftByLongestHold.reset();
  m_foundQuiet.reset();
}

void DelayAttribution::OnLeftByLongestHold(std::int32_t frequencyKHz) noexcept {
  if (Active()) m_leftByLongestHold = frequencyKHz;
}

void DelayAttribution::OnStepReached(std::int32_t frequencyKHz) noexcept {
  if (m_leftByLongestHold == frequencyKHz) m_leftByLongestHold.reset();
  if (m_foundQuiet == frequencyKHz) m_foundQuiet.reset();
}

std::optional<std::int32_t> DelayAttribution::HeardAt(std::int64_t timeNs, bool onset) const noexcept {
  // Newest first: the latest tuning whose audio had arrived by then. A channel's sound begins
  // where its tuning's audio begins, so an onset just before the next tuning's audio is taken
  // as that tuning's: a delay set a little too long still blames the right one.
  const ReportedTuning* later = nullptr;
  for (std::size_t i = 1; i <= m_tuningCount; ++i) {
    const ReportedTuning& tuning = m_tunings[(m_tuningNext + kTuningHistory - i) % kTuningHistory];
    if (tuning.writeReturnedNs + m_delayNs <= timeNs) {
      if (onset && later != nullptr && later->writeReturnedNs + m_delayNs - timeNs <= m_onsetToleranceNs)
        return later->frequencyKHz;
      return tuning.frequencyKHz;
    }
    later = &tuning;
  }
  return std::nullopt;
}

AttributionVerdict DelayAttribution::OnBlock(const SearchBlock& block, const SearchStanding& standing) noexcept {
  // Whether the sound of this block's first slice may have begun before it.
  const bool previousEndedLoud = m_previousBlockEndedLoud && block.sequence == m_previousSequence + 1;
  m_previousSequence = block.sequence;
  m_previousBlockEndedLoud = block.slicePeaks[block.Slices() - 1] > m_holdLevel;
  if (!standing.judging || !Active()) return {};
  return Attribute(block, standing, previousEndedLoud);
}

AttributionVerdict DelayAttribution::Attribute(const SearchBlock& block, const SearchStanding& standing,
                                               bool previousEndedLoud) noexcept {
  using Kind = AttributionVerdict::Kind;
  if (m_waitForOwnAudio) {
    // Audio from before the return to the blamed frequency tells nothing about it.
    if (!m_waitForOwnAudio->reported || block.firstSampleNs < m_waitForOwnAudio->fromNs)
      return {Kind::Ignore};
    m_waitForOwnAudio.reset();
    if (block.peak <= m_holdLevel) m_foundQuiet = standing.currentKHz;
    return {Kind::Judge, 0, true};
  }
  if (standing.holding || block.peak <= m_holdLevel || block.firstSampleNs == 0) return {};

  std::size_t firstLoud = 0;
  while (firstLoud < block.Slices() && block.slicePeaks[firstLoud] <= m_holdLevel) ++firstLoud;
  if (firstLoud == block.Slices()) firstLoud = 0;  // no slices known: the block's start
  // A slice is loud as soon as a few ms of it are, so it is the frequency heard by the slice's
  // end that made it loud; at its start the tuning before may still have been heard.
  // Loud from a block's first slice on after a block that ended loud: the sound goes on, it did
  // not begin here.
  const bool onset = firstLoud > 0 || !previousEndedLoud;
  const std::optional<std::int32_t> heard = HeardAt(
      block.firstSampleNs + static_cast<std::int64_t>(firstLoud + 1) * kSearchSliceNs - 1, onset);
  if (!heard) return {};  // nothing reported was heard then: judged as it comes
  // Found quiet on its own audio just now: the loudness is the current frequency's.
  if (*heard == m_foundQuiet) return {};
  // Not blamed: as far as the search is concerned the block is quiet.
  if (*heard == m_leftByLongestHold || Contains(standing.skippedSorted, *heard)) return {Kind::JudgeQuiet};
  if (*heard == standing.currentKHz) return {};  // its own audio: held as ever
  m_waitForOwnAudio = OwnAudioWait{*heard, false, 0};
  return {Kind::GoBack, *heard};
}

}  // namespace velmora
