// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which recorded samples make a hit's file: plain arithmetic over sample positions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmora {

// Samples [begin, end) by their positions in the sample ring.
struct SampleRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::uint64_t Frames() const noexcept { return end > begin ? end - begin : 0; }
  bool operator==(const SampleRange&) const = default;
};

// Where a hit's audio lies, as the search saw it.
struct HitAudioShape {
  // The first sample of the hold's first block.
  std::uint64_t holdBegin = 0;
  // The first sample of the hit's first loud audio: its first loud 5 ms slice (the block's
  // first sample when its slices are not known).
  std::uint64_t firstLoud = 0;
  // One past the last sample of the hold's last block, hang time included; while the hold
  // goes on, the end of the newest block that kept it.
  std::uint64_t end = 0;
  // With a receiver delay: where the held frequency's own audio began before its first loud
  // audio (its tuning's write returned + the delay). The pre-roll does not reach back past it,
  // as what came before belongs to the frequency tuned before.
  std::optional<std::uint64_t> ownAudioFrom;
  // With a receiver delay, when the search went back to the frequency it blamed: from the
  // next tuning's audio to the return's own audio, the receiver played other frequencies.
  std::optional<SampleRange> goingBack;
};

struct HitAudioPlan {
  // What goes into the file, in order: one range, or two around the audio heard while going
  // back. Empty ranges are left out.
  std::array<SampleRange, 2> parts{};
  std::size_t partCount = 0;
  bool preRollTrimmed = false;    // ownAudioFrom cut the pre-roll short
  bool goingBackLeftOut = false;  // samples between the parts were left out
  // The hold, from its first block to its end as the hits count it, lasts at least the
  // shortest hit kept.
  bool longEnough = false;

  std::uint64_t Frames() const noexcept;
  // The position after the last sample of the file's audio (the end of the last part).
  std::uint64_t End() const noexcept;
};

// The file's audio for `shape`: from `preRollFrames` before the first loud audio (not before
// position 0, nor before ownAudioFrom) to the end, less the going-back range; `minFrames` is
// the shortest hold kept. Inconsistent shapes give no wrong audio: an end before the first
// loud audio makes an empty hit, a going-back range is clipped to the hit's audio from the
// first loud sample on.
HitAudioPlan PlanHitAudio(const HitAudioShape& shape, std::uint64_t preRollFrames,
                          std::uint64_t minFrames) noexcept;

// The position recorded at `timeNs`, given that the sample at `referencePosition` was
// recorded at `referenceNs` (a block's first sample and its time): 48 samples a millisecond,
// rounded down, never below 0.
std::uint64_t PositionAtTime(std::int64_t timeNs, std::uint64_t referencePosition,
                             std::int64_t referenceNs) noexcept;

}  // namespace velmora
