// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the search holds and for how long, and what it made of every block: told to whoever
// keeps a list of what was heard or shows the search's state.

#include <cstdint>
#include <optional>

namespace velmora {

// A hold: the search staying on one frequency because it was loud there.
struct Hold {
  std::int32_t frequencyKHz = 0;
  std::uint64_t firstBlock = 0;  // sequence of the block that began it
  std::uint64_t lastBlock = 0;   // sequence of the last block that kept it (loud or hang time)
  std::int32_t highestPeak = 0;  // over the loud blocks of the hold
};

// Why a hold ended.
enum class HoldEnd {
  SteppedOn,      // the level stayed down past the hang time
  LongestHold,    // held for the longest hold allowed; the search stepped on while loud
  Skipped,        // the frequency was added to the skipped ones
  Stopped,        // "Stop"
  TunedByHand,    // ">" or "<"
  SearchCommand,  // ">>" or "<<"
  WindowEnding,   // the window closed
};

// What the search did with one block it was handed.
enum class SearchActivity {
  Stopped,      // no search runs: the block moved the level bar and nothing else
  Stepped,      // the search stepped on to the next frequency (quiet, or a hold just ended)
  SkippedPast,  // the same, passing a skipped frequency: over one or more on the way, or off
                // the current one because it is skipped
  Holding,      // loud: a hold began or goes on
  HangTime,     // quiet, but the hold goes on for the hang time
  Waiting,      // neither stepped nor held: the audio is from before the receiver's tuning back
                // to the frequency it holds (receiver delay)
  Measuring,    // the receiver's delay is being measured; automatic steps wait for it
  NowhereToGo,  // every frequency the search could step to is skipped: it stays, tuning nothing
  VisitingPriority,  // looking in on the priority channel for a block, after the receiver
                     // delay: neither stepped nor held; the window shows where the search was
};

// One block as the search left it.
struct SearchProgress {
  std::uint64_t block = 0;  // the block's sequence number
  SearchActivity activity = SearchActivity::Stopped;
  std::int32_t frequencyKHz = 0;  // the search's frequency after the block
  // The hold running after the block (its lastBlock and highestPeak brought up to it).
  std::optional<Hold> hold;
};

// Called on the window's thread, from inside the search's own operations; a listener must not
// call back into the search.
class HoldListener {
 public:
  virtual ~HoldListener() = default;
  // The search began to hold on `hold.frequencyKHz`; firstBlock == lastBlock.
  virtual void OnHoldBegan(const Hold& hold) = 0;
  // Every hold that began ends exactly once, before the search tunes anything else.
  virtual void OnHoldEnded(const Hold& hold, HoldEnd reason) = 0;
  // Once for every block handed to the search, after the hold's beginning or end and any
  // tuning the block caused: how the search stands now, so nobody has to ask it. Commands
  // (">>", "Stop", ...) change the state between blocks without a call here.
  virtual void OnSearchProgress(const SearchProgress& progress) { static_cast<void>(progress); }
};

}  // namespace velmora
