// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the search holds and for how long: told to whoever keeps a list of what was heard.

#include <array>
#include <cstdint>

namespace velmora {

// A block is judged in 5 ms slices when the receiver's delay is set.
inline constexpr int kSearchBlockSlices = 20;
inline constexpr std::int64_t kSearchSliceNs = 5'000'000;

// One measured audio block as the search judges it.
struct SearchBlock {
  std::uint64_t sequence = 0;  // counts the capture's blocks, one up per block
  std::int32_t peak = 0;       // 0..32768
  // When its first sample was recorded, on the clock of the tuning reports, in ns; 0: unknown.
  std::int64_t firstSampleNs = 0;
  // The peaks of its 5 ms slices in order; all 0 when unknown.
  std::array<std::int32_t, kSearchBlockSlices> slicePeaks{};
};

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

// Called on the window's thread, from inside the search's own operations; a listener must not
// call back into the search.
class HoldListener {
 public:
  virtual ~HoldListener() = default;
  // The search began to hold on `hold.frequencyKHz`; firstBlock == lastBlock.
  virtual void OnHoldBegan(const Hold& hold) = 0;
  // Every hold that began ends exactly once, before the search tunes anything else.
  virtual void OnHoldEnded(const Hold& hold, HoldEnd reason) = 0;
};

}  // namespace velmora
