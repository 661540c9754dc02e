// SPDX-License-Identifier: GPL-3.0-or-later

#include "search/search_controller.h"

#include <algorithm>

#include "search/field_number.h"
#include "search/wrapping_arithmetic.h"

namespace velmora {

namespace {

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
  m_attribution.Forget();
  m_priorityReturn.reset();
  DropPriorityVisit(false);  // the search tunes anew anyway (or stays where nothing is enabled)
  LoadFields();
  if (m_list) {
    const bool upward = direction == SearchMode::Up;
    const std::optional<ChannelWalk::Position> to =
        m_mode != SearchMode::Stopped ? NextInList(upward) : m_list->StartAt(m_current, upward);
    m_mode = direction;
    if (!to) return;  // no channel enabled: the search stays and sends nothing
    MoveToChannel(*to);
    TuneAndShow();
    return;
  }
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
  m_attribution.Forget();
  // Stopped, the receiver is where the window says.
  m_priorityReturn.reset();
  if (m_mode != SearchMode::Stopped) DropPriorityVisit(true);
  m_mode = SearchMode::Stopped;
}

void SearchController::TuneBy(bool upward) {
  m_measurement.reset();
  EndHold(HoldEnd::TunedByHand);
  m_attribution.Forget();
  m_priorityReturn.reset();
  DropPriorityVisit(false);
  if (!m_loaded) LoadFields();
  if (m_list) {
    const std::optional<ChannelWalk::Position> to = NextInList(upward);
    if (!to) return;
    MoveToChannel(*to);
    TuneAndShow();
    return;
  }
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
  const bool running = m_mode != SearchMode::Stopped && !m_measurement;
  // The blocks of a visit to the priority channel are the visit's, not the current frequency's.
  const bool judging = running && !m_priorityWatch.Visiting();
  const AttributionVerdict verdict =
      m_attribution.OnBlock(block, SearchStanding{judging, m_current, m_hold.has_value(), m_skippedSorted});
  SearchActivity activity = SearchActivity::Stopped;
  if (m_visitSoundBlocks > 0) --m_visitSoundBlocks;
  if (m_mode != SearchMode::Stopped) {
    if (m_measurement) {
      activity = Measure(block);
    } else {
      const std::optional<SearchActivity> visit = WatchPriority(block, verdict);
      activity = visit ? *visit : Judge(block, verdict);
    }
  }
  if (m_listener != nullptr) m_listener->OnSearchProgress(SearchProgress{block.sequence, activity, m_current, m_hold});
}

SearchActivity SearchController::Judge(const SearchBlock& block, const AttributionVerdict& verdict) {
  switch (verdict.kind) {
    case AttributionVerdict::Kind::Ignore:
      return SearchActivity::Waiting;
    case AttributionVerdict::Kind::JudgeQuiet:
      return StepOn();
    case AttributionVerdict::Kind::GoBack:
      // The priority channel's sound came late, after its visit was judged quiet: held there as
      // after a loud visit, the search comes back here afterwards.
      if (m_visitSoundBlocks > 0 && m_priorityKHz && verdict.frequencyKHz == *m_priorityKHz &&
          m_current != *m_priorityKHz && !m_priorityReturn)
        m_priorityReturn = m_current;
      m_current = verdict.frequencyKHz;
      BeginHold(block);
      TuneAndShow();
      return SearchActivity::Holding;
    case AttributionVerdict::Kind::Judge:
      // The hang time runs from the blamed frequency's own audio on, not from the blamed block.
      if (verdict.ownAudioBegins && m_hold && block.sequence > 0) m_lastLoudBlock = block.sequence - 1;
      break;
  }
  if (Holds(block)) return block.peak > m_options.holdLevel ? SearchActivity::Holding : SearchActivity::HangTime;
  return StepOn();
}

bool SearchController::MayVisitPriority() const noexcept {
  return m_priorityKHz && *m_priorityKHz != m_current && InReceiverRange(*m_priorityKHz) &&
         !IsSkipped(*m_priorityKHz);
}

std::optional<SearchActivity> SearchController::WatchPriority(const SearchBlock& block,
                                                              const AttributionVerdict& verdict) {
  switch (m_priorityWatch.OnBlock(m_hold.has_value())) {
    case PriorityAction::None:
      return std::nullopt;
    case PriorityAction::Tune: {
      // Only a block that would step makes way for a visit: a loud one (or one put down to an
      // earlier frequency) may begin a hold, which a visit never cuts.
      const bool quiet = verdict.kind == AttributionVerdict::Kind::JudgeQuiet ||
                         (verdict.kind == AttributionVerdict::Kind::Judge && block.peak <= m_options.holdLevel);
      if (!quiet || !MayVisitPriority()) {
        m_priorityWatch.Restart();
        return std::nullopt;
      }
      Send(*m_priorityKHz);  // the window goes on showing where the search is
      return SearchActivity::VisitingPriority;
    }
    case PriorityAction::Wait:
      return SearchActivity::VisitingPriority;
    case PriorityAction::Judge:
      if (block.peak > m_options.holdLevel && MayVisitPriority()) {
        m_priorityReturn = m_current;
        m_current = *m_priorityKHz;
        BeginHold(block);
        m_view.ShowFrequency(m_current);
        return SearchActivity::Holding;
      }
      Send(m_current);  // quiet: back to where the search was, which the next block judges
      // Behind a receiver delay the visit's sound may still come, and be put down to it.
      m_visitSoundBlocks = static_cast<std::int32_t>(BlocksCovering(m_options.receiverDelayMs, m_options.stepTimeMs)) + 2;
      return SearchActivity::VisitingPriority;
  }
  return std::nullopt;
}

void SearchController::StepReached() noexcept {
  // The search's own step is on the priority channel: its sound is the step's now, not a visit's.
  if (m_priorityKHz && m_current == *m_priorityKHz) m_visitSoundBlocks = 0;
}

void SearchController::DropPriorityVisit(bool tuneBack) {
  m_visitSoundBlocks = 0;
  if (tuneBack && m_priorityWatch.Visiting()) Send(m_current);
  m_priorityWatch.Restart();
}

void SearchController::RebuildPriorityWatch() noexcept {
  m_priorityWatch = m_priorityKHz ? PriorityWatch::ForOptions(m_priorityEveryS, m_options.receiverDelayMs,
                                                              m_options.stepTimeMs)
                                  : PriorityWatch(0, 0);
}

void SearchController::SetPriority(std::optional<std::int32_t> frequencyKHz, std::int32_t everyS) {
  DropPriorityVisit(m_mode != SearchMode::Stopped);
  // A hold on the old priority channel goes on and then steps on from there.
  m_priorityReturn.reset();
  m_priorityKHz = frequencyKHz;
  m_priorityEveryS = std::clamp(everyS, 0, kMaxPriorityEveryS);
  RebuildPriorityWatch();
}

SearchActivity SearchController::Measure(const SearchBlock& block) {
  FollowMeasureStep(m_measurement->OnBlock(block), block.sequence);
  return SearchActivity::Measuring;
}

void SearchController::FollowMeasureStep(const DelayMeasurement::Step& step, std::uint64_t blockSequence) {
  if (step.tune) Send(*step.tune);  // the displays keep showing the channel
  if (!step.finished) return;
  m_measurement.reset();
  if (blockSequence > 0 && m_hold) m_lastLoudBlock = blockSequence;  // held as before
  m_measureListener->OnDelayMeasured(*step.finished);
}

void SearchController::OnTuningReport(std::int32_t frequencyKHz, std::int64_t writeReturnedNs, bool taken) {
  m_attribution.OnTuningReport(frequencyKHz, writeReturnedNs);
  // Ended by a report, the hold's hang time counts again from the last block handled.
  if (m_measurement)
    FollowMeasureStep(m_measurement->OnTuningReport(frequencyKHz, writeReturnedNs, taken),
                      m_nextSequence > 0 ? m_nextSequence - 1 : 0);
}

bool SearchController::StartDelayMeasure(DelayMeasureListener& done) {
  if (m_measurement || m_mode == SearchMode::Stopped || !m_hold || m_attribution.WaitingForOwnAudio())
    return false;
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

bool SearchController::Holds(const SearchBlock& block) {
  if (IsSkipped(m_current)) {
    EndHold(HoldEnd::Skipped);
    return false;
  }
  // Nothing was sent there, so what is heard is not this frequency's. No hold can be running
  // here: a hold begins only in range and ends before any step leaves it.
  if (!InReceiverRange(m_current)) return false;
  // A list with no channel enabled was never tuned to: the search only looks on.
  if (m_list && m_list->EnabledCount() == 0) return false;
  if (m_hold && m_longestHoldBlocks > 0 &&
      BlocksSince(m_hold->firstBlock, block.sequence) >= m_longestHoldBlocks) {
    m_attribution.OnLeftByLongestHold(m_current);
    EndHold(HoldEnd::LongestHold);
    return false;
  }
  if (block.peak > m_options.holdLevel) {
    if (!m_hold) {
      BeginHold(block);
      return true;
    }
    m_hold->lastBlock = block.sequence;
    m_hold->highestPeak = std::max(m_hold->highestPeak, block.peak);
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

void SearchController::BeginHold(const SearchBlock& block) {
  m_hold = Hold{m_current, block.sequence, block.sequence, block.peak};
  m_lastLoudBlock = block.sequence;
  if (m_listener != nullptr) m_listener->OnHoldBegan(*m_hold);
}

std::int32_t SearchController::NextFrequency(std::int32_t from) const noexcept {
  if (m_mode == SearchMode::Up) {
    const std::int32_t next = WrappingAdd(from, m_step);
    return next >= m_end ? m_start : next;
  }
  const std::int32_t next = WrappingSub(from, m_step);
  return next <= m_start ? m_end : next;
}

std::optional<ChannelWalk::Position> SearchController::ListPosition() const noexcept {
  if (m_listPosition >= 0 && m_listPosition < m_list->Count() && m_list->FrequencyAt(m_listPosition) == m_current)
    return m_listPosition;
  return m_list->PositionOf(m_current);
}

std::optional<ChannelWalk::Position> SearchController::NextInList(bool upward) const noexcept {
  const std::optional<ChannelWalk::Position> at = ListPosition();
  if (upward) return m_list->After(at.value_or(-1));
  return m_list->Before(at.value_or(m_list->Count()));
}

void SearchController::MoveToChannel(ChannelWalk::Position position) noexcept {
  m_listPosition = position;
  m_current = m_list->FrequencyAt(position);
}

SearchActivity SearchController::StepOnInList() {
  const bool leavingSkipped = IsSkipped(m_current);
  const bool upward = m_mode == SearchMode::Up;
  const std::optional<ChannelWalk::Position> at = ListPosition();
  ChannelWalk::Position from = at.value_or(upward ? -1 : m_list->Count());
  // One lap over the enabled channels either finds one that is not skipped or shows that
  // every one is.
  for (ChannelWalk::Position tries = 0; tries < m_list->EnabledCount(); ++tries) {
    from = upward ? *m_list->After(from) : *m_list->Before(from);
    if (!IsSkipped(m_list->FrequencyAt(from))) {
      MoveToChannel(from);
      m_attribution.OnStepReached(m_current);
      StepReached();
      TuneAndShow();
      return leavingSkipped || tries > 0 ? SearchActivity::SkippedPast : SearchActivity::Stepped;
    }
  }
  // No channel enabled, or every one skipped: it stays and leaves the receiver alone.
  return SearchActivity::NowhereToGo;
}

SearchActivity SearchController::StepOn() {
  if (m_priorityReturn) {
    // A hold on the priority channel is over: the search goes on from where it was.
    m_current = *m_priorityReturn;
    m_priorityReturn.reset();
    m_attribution.OnStepReached(m_current);
    TuneAndShow();
    return SearchActivity::Stepped;
  }
  if (m_list) return StepOnInList();
  const bool leavingSkipped = IsSkipped(m_current);
  // With n skipped frequencies, n + 1 steps either land on one that is not skipped or have
  // gone round a cycle made only of skipped ones.
  std::int32_t next = m_current;
  for (std::size_t tries = 0; tries <= m_skippedSorted.size(); ++tries) {
    next = NextFrequency(next);
    if (!IsSkipped(next)) {
      m_attribution.OnStepReached(next);
      m_current = next;
      StepReached();
      TuneAndShow();
      return leavingSkipped || tries > 0 ? SearchActivity::SkippedPast : SearchActivity::Stepped;
    }
  }
  // Everything the search can reach is skipped: it stays and leaves the receiver alone.
  return SearchActivity::NowhereToGo;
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
  m_options.stepTimeMs = ValidStepTimeMs(m_options.stepTimeMs);
  m_hangBlocks = BlocksCovering(m_options.hangTimeMs, m_options.stepTimeMs);
  m_longestHoldBlocks =
      BlocksCovering(static_cast<std::int64_t>(m_options.longestHoldS) * 1000, m_options.stepTimeMs);
  m_options.receiverDelayMs = std::clamp(m_options.receiverDelayMs, 0, kMaxReceiverDelayMs);
  m_attribution.SetOptions(m_options.receiverDelayMs, m_options.holdLevel, m_options.stepTimeMs);
  RebuildSkippedLookup();
  // The visits are counted in blocks of the step time, behind the receiver delay.
  DropPriorityVisit(m_mode != SearchMode::Stopped);
  RebuildPriorityWatch();
}

void SearchController::SetChannelList(std::optional<ChannelWalk> channels) {
  m_list = std::move(channels);
  m_listPosition = -1;
  m_priorityReturn.reset();  // a way back into the old list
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
