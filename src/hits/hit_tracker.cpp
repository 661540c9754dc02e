// SPDX-License-Identifier: GPL-3.0-or-later
#include "hit_tracker.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

namespace velmora {

// Builds the list of hits from the search's hold events: a beginning hold fills m_ongoing,
// progress updates it, and its end moves it to the back of m_finished. Observers are told after
// each change, so they can already read the new rows. Rows run newest first while m_finished is
// stored oldest first, so row numbers are converted in both At and OnRecordingKnown. The run's
// start is read from m_clock, which works because m_clock is declared, and so initialised, before
// m_run.
HitTracker::HitTracker(Clock clock, std::size_t capacity)
    : m_clock(std::move(clock)), m_run(m_clock()), m_capacity(std::max<std::size_t>(capacity, 1)) {}

// Both ends count: first 10 and last 14 make 5 blocks. A last block below the first gives 1, so a
// hit never has fewer.
std::int64_t HitTracker::BlocksOf(const Hold& hold) noexcept {
  // Counted by sequence numbers, so a block that never reached the search still counts.
  return hold.lastBlock >= hold.firstBlock
             ? static_cast<std::int64_t>(hold.lastBlock - hold.firstBlock) + 1
             : 1;
}

void HitTracker::OnHoldBegan(const Hold& hold) {
  Hit hit;
  hit.began = m_clock();
  hit.frequencyKHz = hold.frequencyKHz;
  hit.blocks = BlocksOf(hold);
  hit.blockMs = m_blockMs;
  hit.peak = hold.highestPeak;
  hit.ongoing = true;
  if (m_namer) hit.channel = m_namer(hold.frequencyKHz);
  hit.run = m_run;
  if (m_recordingSlots) hit.recording = m_recordingSlots();
  // Set only here and recomputed only in ClearFinished.
  if (hit.recording) m_anyRecorded = true;
  m_ongoing = hit;
  for (HitObserver* observer : m_observers) observer->OnHitBegan();
}

void HitTracker::UpdateOngoing(const Hold& hold) {
  if (!m_ongoing) return;
  const std::int64_t blocks = BlocksOf(hold);
  // Without this check, observers would be called for every block, even when a repeated report
  // changes nothing.
  if (blocks == m_ongoing->blocks && hold.highestPeak == m_ongoing->peak) return;
  m_ongoing->blocks = blocks;
  m_ongoing->peak = hold.highestPeak;
  for (HitObserver* observer : m_observers) observer->OnOngoingHitChanged();
}

void HitTracker::OnSearchProgress(const SearchProgress& progress) {
  if (progress.hold) UpdateOngoing(*progress.hold);
}

void HitTracker::OnHoldEnded(const Hold& hold, HoldEnd /*reason*/) {
  if (!m_ongoing) return;  // began before anyone listened
  // Starting from the ongoing hit keeps its start time, channel name, block length and recording
  // slot; only length, peak and state come from the ended hold.
  Hit hit = *m_ongoing;
  hit.blocks = BlocksOf(hold);
  hit.peak = hold.highestPeak;
  hit.ongoing = false;
  // The hit leaves m_ongoing and joins m_finished before anyone is told, so Count() and the row
  // numbers stay the same.
  m_ongoing.reset();
  m_finished.push_back(hit);
  for (HitObserver* observer : m_observers) observer->OnHitFinished(hit);
  // Trimming comes after OnHitFinished, so during that call the list may hold one hit more than
  // the capacity.
  if (m_finished.size() > m_capacity) {
    m_finished.pop_front();
    for (HitObserver* observer : m_observers) observer->OnOldestHitsDropped(1);
  }
}

void HitTracker::OnRecordingKnown(const HitRecordingSlot* slot) {
  if (slot == nullptr) return;
  // An ongoing hit takes row 0 and shifts the finished ones down by one: with three finished hits,
  // the newest is index 2 and row 1.
  const std::size_t first = m_ongoing ? 1 : 0;
  if (m_ongoing && m_ongoing->recording.get() == slot) {
    for (HitObserver* observer : m_observers) observer->OnHitRecordingKnown(0);
    return;
  }
  // Newest first: the recording that ended is almost always the newest hit's.
  for (std::size_t back = 0; back < m_finished.size(); ++back) {
    if (m_finished[m_finished.size() - 1 - back].recording.get() != slot) continue;
    for (HitObserver* observer : m_observers) observer->OnHitRecordingKnown(first + back);
    return;
  }
}

void HitTracker::ClearFinished() {
  m_finished.clear();
  m_anyRecorded = m_ongoing && m_ongoing->recording;
  for (HitObserver* observer : m_observers) observer->OnFinishedHitsCleared();
}

void HitTracker::AddEarlier(std::vector<Hit> earlier) {
  // The comparison keeps the unsigned subtraction from wrapping. With capacity 100, 98 finished
  // hits and 5 earlier ones, room is 2 and the last two of the five are taken.
  const std::size_t room = m_capacity > m_finished.size() ? m_capacity - m_finished.size() : 0;
  const std::size_t count = std::min(room, earlier.size());
  if (count == 0) return;
  // The newest `count` of them, oldest first, in front of this run's.
  m_finished.insert(m_finished.begin(), std::make_move_iterator(earlier.end() - static_cast<std::ptrdiff_t>(count)),
                    std::make_move_iterator(earlier.end()));
  for (HitObserver* observer : m_observers) observer->OnEarlierHitsAdded(count);
}

const Hit& HitTracker::At(std::size_t row) const noexcept {
  if (m_ongoing) {
    if (row == 0) return *m_ongoing;
    --row;
  }
  // Requires `row` below Count(); a larger one would wrap the index past the start.
  return m_finished[m_finished.size() - 1 - row];
}

std::vector<FrequencySummary> HitTracker::Summary() const {
  // The ordered map gives the ascending frequencies, and a new entry starts from zeroed totals.
  std::map<std::int32_t, FrequencySummary> byFrequency;
  const auto add = [&byFrequency](const Hit& hit) {
    FrequencySummary& entry = byFrequency[hit.frequencyKHz];
    entry.frequencyKHz = hit.frequencyKHz;
    ++entry.hits;
    entry.blocks += hit.blocks;
    entry.milliseconds += DurationMs(hit);
    entry.hundredths = entry.hundredths || hit.blockMs % 100 != 0;
    entry.highestPeak = std::max(entry.highestPeak, hit.peak);
    if (!hit.channel.isEmpty()) entry.channel = hit.channel;  // oldest first: the newest stays
  };
  // The ongoing hit is added last because it is the newest, so its channel name, if it has one,
  // wins.
  for (const Hit& hit : m_finished) add(hit);
  if (m_ongoing) add(*m_ongoing);
  std::vector<FrequencySummary> summary;
  summary.reserve(byFrequency.size());
  for (const auto& entry : byFrequency) summary.push_back(entry.second);
  return summary;
}

void HitTracker::AddObserver(HitObserver* observer) {
  // An observer added twice is still told only once per change.
  if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
    m_observers.push_back(observer);
}

void HitTracker::RemoveObserver(HitObserver* observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                    m_observers.end());
}

}  // namespace velmora
