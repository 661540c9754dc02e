// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "search/delay_measurement.h"
#include "search/hold_listener.h"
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
// and frequencies its automatic steps pass over. With the default options it is the plain
// search. A frequency on the skipped list is never held: a block there steps on, loud or not.
// Hand tuning and ">>"/"<<" tune what they always tune, skipped or not.
//
// A receiver delay D (an option) says the audio of a tuning whose write returned at t is heard
// from t + D until the next tuning's t' + D; the search learns the times from the tuning
// reports (OnTuningReport). Quiet blocks step on at the full rate as ever. A loud block is
// blamed on the frequency heard when its first loud 5 ms slice began: the search goes back
// there (tuning it again unless it is the current one), holds, and judges only blocks whose
// audio lies wholly after that tuning's time + D; blocks in between neither step nor hold. A
// frequency left by the longest hold is not blamed again until the steps reach it again.
// A loud slice is put down to the frequency heard by the slice's end (it is loud as soon as a
// few ms of it are); an onset up to 30 ms before a tuning's audio is due is put down to that
// tuning, so a delay set a little too long still lands on the channel.
// With D = 0 nothing is attributed: every block is the current frequency's.
//
// The receiver's range (InReceiverRange, search_view.h): a frequency outside it is shown but
// never handed to the tuner. A search there keeps making one step per quiet block, and a loud
// block there never holds; a measurement of the delay does not start where the channel or its
// tune-away lies outside.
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

  // A tuning of `frequencyKHz` was written to the receiver; its write returned at
  // `writeReturnedNs` (the clock of the blocks' first-sample times). Reports come in the order
  // the tunings were sent, one for each frequency actually sent.
  void OnTuningReport(std::int32_t frequencyKHz, std::int64_t writeReturnedNs);

  // The window is going away: a hold still running ends (WindowEnding). Nothing is tuned.
  void OnWindowEnding();

  // Takes effect from the next block. Values out of range are clamped into range, a list
  // beyond kMaxSkippedFrequencies is cut there.
  void SetOptions(const SearchOptions& options);
  const SearchOptions& Options() const noexcept { return m_options; }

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
  class DelayMeasureListener {
   public:
    virtual ~DelayMeasureListener() = default;
    virtual void OnDelayMeasured(const DelayMeasureResult& result) = 0;
  };
  bool StartDelayMeasure(DelayMeasureListener& done);
  // Stops a measurement at once and tunes back to the channel; nothing is reported.
  void CancelDelayMeasure();
  bool MeasuringDelay() const noexcept { return m_measurement.has_value(); }

  // Told where holds begin and end; nullptr for nobody.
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
  // True when this block keeps the search where it is.
  bool Holds(const SearchBlock& block);
  void StepOn();
  std::int32_t NextFrequency(std::int32_t from) const noexcept;
  bool IsSkipped(std::int32_t frequencyKHz) const noexcept;
  void EndHold(HoldEnd reason);
  void RebuildSkippedLookup();
  void ForgetAttribution();
  // Where a loud block's sound came from; nullopt when no reported tuning was heard then.
  // `onset`: the sound began then (it was quiet just before), so it may be put down to a
  // tuning whose audio was due a little later.
  std::optional<std::int32_t> HeardAt(std::int64_t timeNs, bool onset) const noexcept;
  // True when the block was handled by the receiver-delay rules and must not be judged further.
  bool AttributeLoudBlock(const SearchBlock& block, bool previousEndedLoud);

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

  SearchOptions m_options;
  std::int64_t m_hangBlocks = 0;
  std::int64_t m_longestHoldBlocks = 0;   // 0: no limit
  std::vector<std::int32_t> m_skippedSorted;  // for lookup on every block without allocating

  std::optional<Hold> m_hold;
  std::uint64_t m_lastLoudBlock = 0;  // of the running hold
  std::uint64_t m_nextSequence = 0;   // for blocks known only by their peak

  // The receiver delay, and the newest tunings reported (a ring, oldest overwritten): enough
  // for the longest delay at the full step rate.
  std::int64_t m_delayNs = 0;
  struct ReportedTuning {
    std::int32_t frequencyKHz = 0;
    std::int64_t writeReturnedNs = 0;
  };
  static constexpr std::size_t kTuningHistory = 64;
  std::array<ReportedTuning, kTuningHistory> m_tunings{};
  std::size_t m_tuningCount = 0;  // valid entries, up to kTuningHistory
  std::size_t m_tuningNext = 0;   // where the next report goes
  // After going back to a blamed frequency: blocks count again only from its own audio on.
  struct OwnAudioWait {
    std::int32_t frequencyKHz = 0;
    bool reported = false;   // its tuning's report has come
    std::int64_t fromNs = 0;  // its write's return + D, once reported
  };
  std::optional<OwnAudioWait> m_waitForOwnAudio;
  // Left by the longest hold and not yet reached again by the steps: never blamed.
  std::optional<std::int32_t> m_leftByLongestHold;
  // A blamed frequency whose own audio was quiet: blamed again, it would send the search back
  // and forth between it and the next one, so until the steps reach it again a loud block put
  // down to it is taken as the current frequency's.
  std::optional<std::int32_t> m_foundQuiet;
  std::optional<DelayMeasurement> m_measurement;
  DelayMeasureListener* m_measureListener = nullptr;
  // Whether the block before the newest ended with a loud slice (only for consecutive blocks).
  std::uint64_t m_previousSequence = 0;
  bool m_previousBlockEndedLoud = false;
};

}  // namespace velmora
