// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "search/channel_walk.h"
#include "search/delay_attribution.h"
#include "search/delay_measurement.h"
#include "search/hold_listener.h"
#include "search/priority_watch.h"
#include "search/search_input.h"
#include "search/search_mode.h"
#include "search/search_options.h"
#include "search/search_view.h"

namespace velmora {

// Walks the receiver through [start, end) upward or (start, end] downward in fixed steps, one
// step per quiet audio block, and holds wherever a block is loud. Only ">>" and "<<" load the
// fields; every other operation works on the stored values. All arithmetic is 32-bit with
// two's-complement wrap-around, so any field values are safe.
//
// The options (SetOptions) change how it holds: the level above which a block is loud, a hang
// time of quiet blocks it still stays for, a longest hold after which it steps on while loud,
// frequencies its automatic steps pass over, and the step time: how long one block lasts
// (hang time and longest hold are counted in whole blocks of it). With the default options it is the plain
// search. A frequency on the skipped list is never held: a block there steps on, loud or not.
// Hand tuning and ">>"/"<<" tune what they always tune, skipped or not.
//
// A receiver delay D (an option) says the audio of a tuning whose write returned at t is heard
// from t + D until the next tuning's t' + D; the search learns the times from the tuning
// reports (OnTuningReport). Quiet blocks step on at the full rate as ever. A loud block may be
// blamed on a frequency tuned before the current one: the search goes back there and holds
// (DelayAttribution, delay_attribution.h, says when). With D = 0 every block is the current
// frequency's.
//
// The receiver's range (InReceiverRange, search_view.h): a frequency outside it is shown but
// never handed to the tuner. A search there keeps making one step per quiet block, and a loud
// block there never holds; a measurement of the delay does not start where the channel or its
// tune-away lies outside.
//
// A channel list (SetChannelList) takes the range's place: ">>" and "<<" begin on the channel
// of the "Current:" field's kHz (or the next enabled one that way) and, pressed while a search
// runs, move one channel on; quiet blocks step to the next enabled channel in list order (">>")
// or backward ("<<"), wrapping; ">" and "<" tune the next and the previous enabled channel.
// Start, End and Step are not used. The options work as in the range. With no channel enabled
// the search runs but stays, tuning nothing (NowhereToGo on every block).
//
// A priority channel (SetPriority) is looked in on while a range or list search runs and does
// not hold (PriorityWatch says when): on a quiet block that would step, the priority channel
// is tuned instead, the blocks of the receiver delay pass (neither stepping nor holding), and
// the first block that is the priority channel's is judged. Loud, the search holds there as on
// any channel, and once that hold ends it goes back to where it was; quiet, it tunes back there
// and goes on. The window keeps showing where the search was during a visit; only a hold on
// the priority channel shows it. A loud block, a hold, a skipped or unreachable priority
// channel and the search already being there put the visit off. Without a priority channel,
// or with visits every 0 s, the search is as before.
//
// Not thread-safe: every operation runs on the window's thread, one at a time. The view, the
// tuner and a listener must outlive the controller (or be unset first).
class SearchController {
 public:
  SearchController(SearchView& view, FrequencyTuner& tuner) noexcept;

  void OnSearchUp();    // ">>"
  void OnSearchDown();  // "<<"
  void OnStop();        // "Stop"
  void OnTuneUp();      // ">"
  void OnTuneDown();    // "<"
  // Stops the search and tunes `frequencyKHz` the way ">" tunes its next frequency: range and
  // step stay as loaded (before any search they are loaded from the fields first, as ">" does),
  // no wrap is applied, and a following ">" or "<" goes on from it.
  void TuneTo(std::int32_t frequencyKHz);

  // One measured audio block: the level bar takes its peak and a running search holds or makes
  // at most one step. Sequence numbers count blocks; hang time and longest hold are measured in
  // them, so a block that never reached the search still counts as time gone by.
  void OnProcess(const SearchBlock& block);
  // The same for a block known only by its peak (0..32768): numbered one after the last.
  void OnProcess(std::int32_t latestPeak);

  // A tuning of `frequencyKHz` was handed to the receiver; its write returned (or the attempt
  // was given up) at `writeReturnedNs` (the clock of the blocks' first-sample times). `taken`:
  // the report was written and the receiver answered. Reports come in the order the tunings
  // were sent, one for each frequency actually sent.
  void OnTuningReport(std::int32_t frequencyKHz, std::int64_t writeReturnedNs, bool taken = true);

  // The window is going away: a hold still running ends (WindowEnding). Nothing is tuned.
  void OnWindowEnding();

  // Takes effect from the next block. Values out of range are clamped into range, a list
  // beyond kMaxSkippedFrequencies is cut there.
  void SetOptions(const SearchOptions& options);
  const SearchOptions& Options() const noexcept { return m_options; }

  // The channels to search instead of the range; nullopt for the range. Takes effect at once,
  // a running search goes on from its current frequency.
  void SetChannelList(std::optional<ChannelWalk> channels);
  bool SearchingList() const noexcept { return m_list.has_value(); }

  // The priority channel's kHz (nullopt: none) and how often a running search looks in on it,
  // every `everyS` seconds (0 or less: never; clamped to kMaxPriorityEveryS). Takes effect at
  // once: the count begins anew, and a visit under way is given up (the receiver tuned back).
  void SetPriority(std::optional<std::int32_t> frequencyKHz, std::int32_t everyS);
  std::optional<std::int32_t> PriorityChannel() const noexcept { return m_priorityKHz; }

  // Adds the current frequency (before any search: the "Current:" field's number) to the
  // skipped ones, unless it is there already or the list is full; false when nothing was
  // added. A search held there steps on at the next block.
  bool SkipCurrent();
  // Empties the skipped list.
  void ClearSkipped();

  // Measuring the receiver's delay (DelayMeasurement) on the channel the search holds on:
  // automatic steps are suspended until it ends, then the search holds there as before. False
  // (and nothing happens) unless a search holds on a live channel whose tune-away
  // (DelayMeasurement::FirstTuning) the receiver can take too. `done` is called once with
  // the result (not after a cancel); it must outlive the measurement.
  using DelayMeasureListener = velmora::DelayMeasureListener;
  bool StartDelayMeasure(DelayMeasureListener& done);
  // Stops a measurement at once and tunes back to the channel; nothing is reported.
  void CancelDelayMeasure();
  bool MeasuringDelay() const noexcept { return m_measurement.has_value(); }

  // Told where holds begin and end and what became of every block; nullptr for nobody.
  void SetHoldListener(HoldListener* listener) noexcept { m_listener = listener; }
  // The hold running now, if any.
  std::optional<Hold> CurrentHold() const noexcept { return m_hold; }

  SearchMode Mode() const noexcept { return m_mode; }
  std::int32_t Current() const noexcept { return m_current; }
  std::int32_t Start() const noexcept { return m_start; }
  std::int32_t End() const noexcept { return m_end; }
  std::int32_t Step() const noexcept { return m_step; }

 private:
  void LoadFields();
  void StartSearch(SearchMode direction);
  void TuneBy(bool upward);
  // Hands `frequencyKHz` to the tuner if the receiver can take it.
  void Send(std::int32_t frequencyKHz);
  void TuneAndShow();
  // What a running search does with a block (not while measuring).
  SearchActivity Judge(const SearchBlock& block, const AttributionVerdict& verdict);
  SearchActivity Measure(const SearchBlock& block);
  // Ends a measurement with `step` (tuning first), if it says so.
  void FollowMeasureStep(const DelayMeasurement::Step& step, std::uint64_t blockSequence);
  // True when this block keeps the search where it is.
  bool Holds(const SearchBlock& block);
  // Every hold begins here: on the current frequency, with this block.
  void BeginHold(const SearchBlock& block);
  SearchActivity StepOn();
  // What a look in on the priority channel makes of this block; nullopt when the block is the
  // search's as usual.
  std::optional<SearchActivity> WatchPriority(const SearchBlock& block, const AttributionVerdict& verdict);
  bool MayVisitPriority() const noexcept;
  // A visit under way is given up; with `tuneBack` the receiver goes back to the current
  // frequency. The count to the next visit begins anew; a hold on the priority channel keeps
  // its way back.
  void DropPriorityVisit(bool tuneBack);
  void RebuildPriorityWatch() noexcept;
  // An automatic step has just set m_current.
  void StepReached() noexcept;
  std::int32_t NextFrequency(std::int32_t from) const noexcept;
  SearchActivity StepOnInList();
  // The list's channel the search is on: the one it moved to last while that is still the
  // current kHz (two channels may share one), else the first on the current kHz.
  std::optional<ChannelWalk::Position> ListPosition() const noexcept;
  // The next (or previous) enabled channel from the current one, from a kHz not in the list
  // the first (or last).
  std::optional<ChannelWalk::Position> NextInList(bool upward) const noexcept;
  void MoveToChannel(ChannelWalk::Position position) noexcept;
  bool IsSkipped(std::int32_t frequencyKHz) const noexcept;
  void EndHold(HoldEnd reason);
  void RebuildSkippedLookup();

  SearchView& m_view;
  FrequencyTuner& m_tuner;
  HoldListener* m_listener = nullptr;

  SearchMode m_mode = SearchMode::Stopped;
  std::int32_t m_current = 0;
  std::int32_t m_start = 0;
  std::int32_t m_end = 0;
  std::int32_t m_step = 0;
  // ">" and "<" before any search act on the fields as a search would load them.
  bool m_loaded = false;

  std::optional<ChannelWalk> m_list;
  ChannelWalk::Position m_listPosition = -1;

  SearchOptions m_options;
  std::int64_t m_hangBlocks = 0;
  std::int64_t m_longestHoldBlocks = 0;   // 0: no limit
  std::vector<std::int32_t> m_skippedSorted;  // for lookup on every block without allocating

  std::optional<Hold> m_hold;
  std::uint64_t m_lastLoudBlock = 0;  // of the running hold
  std::uint64_t m_nextSequence = 0;   // for blocks known only by their peak

  std::optional<std::int32_t> m_priorityKHz;
  std::int32_t m_priorityEveryS = 0;
  PriorityWatch m_priorityWatch{0, 0};
  // Where the search was when it began to hold on the priority channel: it goes on from there
  // (in a list from the channel at m_listPosition, which the hold leaves alone).
  std::optional<std::int32_t> m_priorityReturn;
  // Blocks after a quiet visit in which a loud sound may still be the visit's (the receiver
  // delay and a block either side).
  std::int32_t m_visitSoundBlocks = 0;

  DelayAttribution m_attribution;
  std::optional<DelayMeasurement> m_measurement;
  DelayMeasureListener* m_measureListener = nullptr;
};

}  // namespace velmora
