// SPDX-License-Identifier: GPL-3.0-or-later

#include "search/search_controller.h"

#include <algorithm>

#include "search/field_number.h"
#include "search/wrapping_arithmetic.h"

namespace velmora {

namespace {

// How far before a tuning's audio is due a loud onset may be and still be put down to it.
constexpr std::int64_t kOnsetToleranceNs = 30'000'000;

// Blocks from `from` to `to`; 0 if the numbering went backwards (a capture started anew).
std::int64_t BlocksSince(std::uint64_t from, std::uint64_t to) noexcept {
  return to >= from ? static_cast<std::int64_t>(to - from) : 0;
}

}  // namespace

SearchController::SearchController(SearchView& view, FrequencyTuner& tuner) noexcept
    : m_view(view), m_tuner(tuner) {}

void SearchController::LoadFields() {
  const SearchFields fields = m_view.ReadFields();
  m_start = FieldToNumber(fields.start);
  m_end = FieldToNumber(fields.end);
  m_step = FieldToNumber(fields.step);
  m_current = FieldToNumber(fields.current);
  m_loaded = true;
}

void SearchController::StartSearch(SearchMode direction) {
  m_measurement.reset();
  EndHold(HoldEnd::SearchCommand);
  ForgetAttribution();
  LoadFields();
  // Pressed while a search runs (either way): move one step on from the field's value.
  if (m_mode != SearchMode::Stopped) {
    m_current = direction == SearchMode::Up ? WrappingAdd(m_current, m_step) : WrappingSub(m_current, m_step);
  }
  m_mode = direction;
  TuneAndShow();
}

void SearchController::OnSearchUp() { StartSearch(SearchMode::Up); }

void SearchController::OnSearchDown() { StartSearch(SearchMode::Down); }

void SearchController::OnStop() {
  CancelDelayMeasure();
  EndHold(HoldEnd::Stopped);
  ForgetAttribution();
  m_mode = SearchMode::Stopped;
}

void SearchController::TuneBy(bool upward) {
  m_measurement.reset();
  EndHold(HoldEnd::TunedByHand);
  ForgetAttribution();
  if (!m_loaded) LoadFields();
  m_current = upward ? WrappingAdd(m_current, m_step) : WrappingSub(m_current, m_step);
  TuneAndShow();
}

void SearchController::OnTuneUp() { TuneBy(true); }

void SearchController::TuneTo(std::int32_t frequencyKHz) {
  OnStop();
  if (!m_loaded) LoadFields();
  m_current = frequencyKHz;
  TuneAndShow();
}

void SearchController::OnTuneDown() { TuneBy(false); }

void SearchController::OnProcess(std::int32_t latestPeak) {
  OnProcess(SearchBlock{m_nextSequence, latestPeak});
}

void SearchController::OnProcess(const SearchBlock& block) {
  m_nextSequence = block.sequence + 1;
  m_view.ShowLevel(block.peak);
  // Whether the sound of this block's first slice may have begun before it.
  const bool previousEndedLoud = m_previousBlockEndedLoud && block.sequence == m_previousSequence + 1;
  m_previousSequence = block.sequence;
  m_previousBlockEndedLoud = block.slicePeaks.back() > m_options.holdLevel;
  if (m_mode == SearchMode::Stopped) return;
  if (m_measurement) {
    const DelayMeasurement::Step step = m_measurement->OnBlock(block);
    if (step.tune) Send(*step.tune);  // the displays keep showing the channel
    if (step.finished) {
      m_measurement.reset();
      if (block.sequence > 0 && m_hold) m_lastLoudBlock = block.sequence;  // held as before
      m_measureListener->OnDelayMeasured(*step.finished);
    }
    return;
  }
  if (m_delayNs > 0 && AttributeLoudBlock(block, previousEndedLoud)) return;
  if (Holds(block)) return;
  StepOn();
}

void SearchController::OnTuningReport(std::int32_t frequencyKHz, std::int64_t writeReturnedNs) {
  if (m_measurement) m_measurement->OnTuningReport(frequencyKHz, writeReturnedNs);
  m_tunings[m_tuningNext] = ReportedTuning{frequencyKHz, writeReturnedNs};
  m_tuningNext = (m_tuningNext + 1) % kTuningHistory;
  if (m_tuningCount < kTuningHistory) ++m_tuningCount;
  if (m_waitForOwnAudio && !m_waitForOwnAudio->reported &&
      m_waitForOwnAudio->frequencyKHz == frequencyKHz) {
    m_waitForOwnAudio->reported = true;
    m_waitForOwnAudio->fromNs = writeReturnedNs + m_delayNs;
  }
}

std::optional<std::int32_t> SearchController::HeardAt(std::int64_t timeNs, bool onset) const noexcept {
  // Newest first: the latest tuning whose audio had arrived by then. A channel's sound begins
  // where its tuning's audio begins, so an onset just before the next tuning's audio is taken
  // as that tuning's: a delay set a little too long still blames the right one.
  const ReportedTuning* later = nullptr;
  for (std::size_t i = 1; i <= m_tuningCount; ++i) {
    const ReportedTuning& tuning = m_tunings[(m_tuningNext + kTuningHistory - i) % kTuningHistory];
    if (tuning.writeReturnedNs + m_delayNs <= timeNs) {
      if (onset && later != nullptr && later->writeReturnedNs + m_delayNs - timeNs <= kOnsetToleranceNs)
        return later->frequencyKHz;
      return tuning.frequencyKHz;
    }
    later = &tuning;
  }
  return std::nullopt;
}

bool SearchController::AttributeLoudBlock(const SearchBlock& block, bool previousEndedLoud) {
  if (m_waitForOwnAudio) {
    // Audio from before the return to the blamed frequency tells nothing about it.
    if (!m_waitForOwnAudio->reported || block.firstSampleNs < m_waitForOwnAudio->fromNs) return true;
    m_waitForOwnAudio.reset();
    // The hang time runs from its own audio on, not from the blamed block.
    if (m_hold && block.sequence > 0) m_lastLoudBlock = block.sequence - 1;
    if (block.peak <= m_options.holdLevel) m_foundQuiet = m_current;
    return false;
  }
  if (m_hold || block.peak <= m_options.holdLevel || block.firstSampleNs == 0) return false;

  std::size_t firstLoud = 0;
  while (firstLoud < block.slicePeaks.size() && block.slicePeaks[firstLoud] <= m_options.holdLevel)
    ++firstLoud;
  if (firstLoud == block.slicePeaks.size()) firstLoud = 0;  // no slices known: the block's start
  // A slice is loud as soon as a few ms of it are, so it is the frequency heard by the slice's
  // end that made it loud; at its start the tuning before may still have been heard.
  // Loud from a block's first slice on after a block that ended loud: the sound goes on, it did
  // not begin here.
  const bool onset = firstLoud > 0 || !previousEndedLoud;
  const std::optional<std::int32_t> heard = HeardAt(
      block.firstSampleNs + static_cast<std::int64_t>(firstLoud + 1) * kSearchSliceNs - 1, onset);
  if (!heard) return false;  // nothing reported was heard then: judged as it comes
  // Found quiet on its own audio just now: the loudness is the current frequency's.
  if (*heard == m_foundQuiet) return false;
  if (*heard == m_leftByLongestHold || IsSkipped(*heard)) {
    StepOn();  // not blamed: as far as the search is concerned the block is quiet
    return true;
  }
  if (*heard == m_current) return false;  // its own audio: held as ever

  m_current = *heard;
  m_hold = Hold{m_current, block.sequence, block.sequence, block.peak};
  m_lastLoudBlock = block.sequence;
  if (m_listener != nullptr) m_listener->OnHoldBegan(*m_hold);
  m_waitForOwnAudio = OwnAudioWait{m_current, false, 0};
  TuneAndShow();
  return true;
}

bool SearchController::StartDelayMeasure(DelayMeasureListener& done) {
  if (m_measurement || m_mode == SearchMode::Stopped || !m_hold || m_waitForOwnAudio) return false;
  // Both ends of the measurement must reach the receiver, or nothing would be timed.
  const DelayMeasurement measurement(m_current, m_options.holdLevel);
  if (!InReceiverRange(measurement.Channel()) || !InReceiverRange(measurement.FirstTuning()))
    return false;
  m_measurement.emplace(measurement);
  m_measureListener = &done;
  Send(m_measurement->FirstTuning());
  return true;
}

void SearchController::CancelDelayMeasure() {
  if (!m_measurement) return;
  const std::int32_t channel = m_measurement->Channel();
  m_measurement.reset();
  Send(channel);
}

void SearchController::ForgetAttribution() {
  m_waitForOwnAudio.reset();
  m_leftByLongestHold.reset();
  m_foundQuiet.reset();
}

bool SearchController::Holds(const SearchBlock& block) {
  if (IsSkipped(m_current)) {
    EndHold(HoldEnd::Skipped);
    return false;
  }
  // Nothing was sent there, so what is heard is not this frequency's. No hold can be running
  // here: a hold begins only in range and ends before any step leaves it.
  if (!InReceiverRange(m_current)) return false;
  if (m_hold && m_longestHoldBlocks > 0 &&
      BlocksSince(m_hold->firstBlock, block.sequence) >= m_longestHoldBlocks) {
    if (m_delayNs > 0) m_leftByLongestHold = m_current;
    EndHold(HoldEnd::LongestHold);
    return false;
  }
  if (block.peak > m_options.holdLevel) {
    if (!m_hold) {
      m_hold = Hold{m_current, block.sequence, block.sequence, block.peak};
      if (m_listener != nullptr) m_listener->OnHoldBegan(*m_hold);
    } else {
      m_hold->lastBlock = block.sequence;
      m_hold->highestPeak = std::max(m_hold->highestPeak, block.peak);
    }
    m_lastLoudBlock = block.sequence;
    return true;
  }
  if (m_hold && BlocksSince(m_lastLoudBlock, block.sequence) <= m_hangBlocks) {
    m_hold->lastBlock = block.sequence;
    return true;
  }
  EndHold(HoldEnd::SteppedOn);
  return false;
}

std::int32_t SearchController::NextFrequency(std::int32_t from) const noexcept {
  if (m_mode == SearchMode::Up) {
    const std::int32_t next = WrappingAdd(from, m_step);
    return next >= m_end ? m_start : next;
  }
  const std::int32_t next = WrappingSub(from, m_step);
  return next <= m_start ? m_end : next;
}

void SearchController::StepOn() {
  // With n skipped frequencies, n + 1 steps either land on one that is not skipped or have
  // gone round a cycle made only of skipped ones.
  std::int32_t next = m_current;
  for (std::size_t tries = 0; tries <= m_skippedSorted.size(); ++tries) {
    next = NextFrequency(next);
    if (!IsSkipped(next)) {
      if (m_leftByLongestHold == next) m_leftByLongestHold.reset();  // reached again by steps
      if (m_foundQuiet == next) m_foundQuiet.reset();
      m_current = next;
      TuneAndShow();
      return;
    }
  }
  // Everything the search can reach is skipped: it stays and leaves the receiver alone.
}

bool SearchController::IsSkipped(std::int32_t frequencyKHz) const noexcept {
  return std::binary_search(m_skippedSorted.begin(), m_skippedSorted.end(), frequencyKHz);
}

void SearchController::EndHold(HoldEnd reason) {
  if (!m_hold) return;
  const Hold ended = *m_hold;
  m_hold.reset();
  if (m_listener != nullptr) m_listener->OnHoldEnded(ended, reason);
}

void SearchController::OnWindowEnding() {
  CancelDelayMeasure();
  EndHold(HoldEnd::WindowEnding);
}

void SearchController::SetOptions(const SearchOptions& options) {
  m_options = options;
  m_options.holdLevel = std::clamp(m_options.holdLevel, 0, kMaxHoldLevel);
  m_options.hangTimeMs = std::clamp(m_options.hangTimeMs, 0, kMaxHangTimeMs);
  m_options.longestHoldS = std::clamp(m_options.longestHoldS, 0, kMaxLongestHoldS);
  if (m_options.skippedFrequencies.size() > kMaxSkippedFrequencies)
    m_options.skippedFrequencies.resize(kMaxSkippedFrequencies);
  m_hangBlocks = BlocksCovering(m_options.hangTimeMs);
  m_longestHoldBlocks = BlocksCovering(static_cast<std::int64_t>(m_options.longestHoldS) * 1000);
  m_options.receiverDelayMs = std::clamp(m_options.receiverDelayMs, 0, kMaxReceiverDelayMs);
  m_delayNs = static_cast<std::int64_t>(m_options.receiverDelayMs) * 1'000'000;
  if (m_delayNs == 0) ForgetAttribution();
  RebuildSkippedLookup();
}

void SearchController::RebuildSkippedLookup() {
  m_skippedSorted = m_options.skippedFrequencies;
  std::sort(m_skippedSorted.begin(), m_skippedSorted.end());
  m_skippedSorted.erase(std::unique(m_skippedSorted.begin(), m_skippedSorted.end()),
                        m_skippedSorted.end());
}

bool SearchController::SkipCurrent() {
  const std::int32_t frequency = m_loaded ? m_current : FieldToNumber(m_view.ReadFields().current);
  if (IsSkipped(frequency) || m_options.skippedFrequencies.size() >= kMaxSkippedFrequencies)
    return false;
  m_options.skippedFrequencies.push_back(frequency);
  RebuildSkippedLookup();
  return true;
}

void SearchController::ClearSkipped() {
  m_options.skippedFrequencies.clear();
  m_skippedSorted.clear();
}

void SearchController::Send(std::int32_t frequencyKHz) {
  if (InReceiverRange(frequencyKHz)) m_tuner.Tune(frequencyKHz);
}

void SearchController::TuneAndShow() {
  Send(m_current);
  m_view.ShowFrequency(m_current);
}

}  // namespace velmora
