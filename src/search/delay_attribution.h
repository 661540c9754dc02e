// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Behind a late receiver: which frequency a loud block's sound came from. A receiver delay D
// says the audio of a tuning whose write returned at t is heard from t + D until the next
// tuning's t' + D; the times come from the tuning reports. A loud block is blamed on the
// frequency heard when its first loud slice began: the search goes back there, holds, and
// judges only blocks whose audio lies wholly after that tuning's time + D; blocks in between
// neither step nor hold. A loud slice is put down to the frequency heard by the slice's end (it
// is loud as soon as a few ms of it are); an onset up to 30 ms (20 at a step time of 50 ms, 10
// at 25) before a tuning's audio is due is put down to that tuning, so a delay set a little too
// long still lands on the channel.
//
// Frequencies that are never blamed, so that the search does not go back and forth: one left
// by the longest hold, until the steps reach it again; one whose own audio was found quiet
// after going back, until the steps reach it again (a loud block put down to it counts as the
// current frequency's); a skipped one (the block counts as quiet). With D = 0 nothing is
// attributed: every block is the current frequency's.
//
// A plain state machine: the search feeds it every tuning report and every block and follows
// each verdict. One thread; no allocation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "search/search_input.h"
#include "search/search_options.h"

namespace velmora {

// What the search is to do with a block.
struct AttributionVerdict {
  enum class Kind {
    Judge,       // as it comes: the current frequency's block
    JudgeQuiet,  // as a quiet block: its sound was a frequency that is not blamed
    Ignore,      // neither step nor hold: its audio is from before the return to a blamed one
    GoBack,      // its sound was `frequencyKHz`'s: tune back there and hold from this block on
  };
  Kind kind = Kind::Judge;
  std::int32_t frequencyKHz = 0;  // GoBack only
  // Judge only: the first block of the blamed frequency's own audio; a hold's hang time runs
  // from here, not from the blamed block.
  bool ownAudioBegins = false;

  bool operator==(const AttributionVerdict&) const = default;
};

// How the search stands when a block comes, before it is judged.
struct SearchStanding {
  // False while the search does not judge blocks (stopped, or measuring the delay): the block
  // is only remembered, and the verdict is Judge.
  bool judging = true;
  std::int32_t currentKHz = 0;
  bool holding = false;
  std::span<const std::int32_t> skippedSorted;  // ascending
};

class DelayAttribution {
 public:
  // D in ms (0: nothing is attributed), the level above which a block or slice is loud, and
  // the step time (one block's length, kBlockMs, kHalfStepTimeMs or kQuarterStepTimeMs). A
  // delay of 0 forgets what was attributed.
  void SetOptions(std::int32_t delayMs, std::int32_t holdLevel, std::int32_t stepTimeMs = kBlockMs) noexcept;
  bool Active() const noexcept { return m_delayNs > 0; }

  // A tuning of `frequencyKHz` whose write returned at `writeReturnedNs` (the blocks' clock).
  // Reports come in the order the tunings were sent.
  void OnTuningReport(std::int32_t frequencyKHz, std::int64_t writeReturnedNs) noexcept;

  // Every block handed to the search, in order, judged or not.
  AttributionVerdict OnBlock(const SearchBlock& block, const SearchStanding& standing) noexcept;

  // A new search, a stop or a hand tuning: nothing attributed so far counts any more.
  void Forget() noexcept;
  // The longest hold made the search leave `frequencyKHz`.
  void OnLeftByLongestHold(std::int32_t frequencyKHz) noexcept;
  // An automatic step landed on `frequencyKHz`: it may be blamed again.
  void OnStepReached(std::int32_t frequencyKHz) noexcept;

  // After going back to a blamed frequency, until its own audio is heard.
  bool WaitingForOwnAudio() const noexcept { return m_waitForOwnAudio.has_value(); }

 private:
  // Where a sound heard at `timeNs` came from; nullopt when no reported tuning was heard then.
  // `onset`: the sound began then (it was quiet just before), so it may be put down to a
  // tuning whose audio was due a little later.
  std::optional<std::int32_t> HeardAt(std::int64_t timeNs, bool onset) const noexcept;
  AttributionVerdict Attribute(const SearchBlock& block, const SearchStanding& standing,
                               bool previousEndedLoud) noexcept;

  std::int64_t m_delayNs = 0;
  std::int32_t m_holdLevel = 0;
  std::int64_t m_onsetToleranceNs = 0;

  // The newest tunings reported (a ring, oldest overwritten): enough for the longest delay at
  // the fastest step rate (2 s at 40 steps a second).
  struct ReportedTuning {
    std::int32_t frequencyKHz = 0;
    std::int64_t writeReturnedNs = 0;
  };
  static constexpr std::size_t kTuningHistory = 128;
  static_assert(kTuningHistory > kMaxReceiverDelayMs / kQuarterStepTimeMs + 1);
  std::array<ReportedTuning, kTuningHistory> m_tunings{};
  std::size_t m_tuningCount = 0;  // valid entries, up to kTuningHistory
  std::size_t m_tuningNext = 0;   // where the next report goes

  // After going back to a blamed frequency: blocks count again only from its own audio on.
  struct OwnAudioWait {
    std::int32_t frequencyKHz = 0;
    bool reported = false;    // its tuning's report has come
    std::int64_t fromNs = 0;  // its write's return + D, once reported
  };
  std::optional<OwnAudioWait> m_waitForOwnAudio;
  std::optional<std::int32_t> m_leftByLongestHold;
  std::optional<std::int32_t> m_foundQuiet;

  // Whether the block before the newest ended with a loud slice (only for consecutive blocks).
  std::uint64_t m_previousSequence = 0;
  bool m_previousBlockEndedLoud = false;
};

}  // namespace velmora
