// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the capture knows of one measured block, as the window and the search read it.

#include <array>
#include <cstdint>

namespace velmora {

// The capture's blocks in frames of its fixed format: 100 ms blocks at 48000 Hz (or 50 or 25 ms
// ones for a faster search, capture.h), each cut into slices of 5 ms so a level change can be
// placed within its block. The search counts time in the same blocks and slices
// (search/block_geometry.h); where the two meet, the session checks at compile time that they
// agree.
inline constexpr int kCaptureRateHz = 48000;
inline constexpr int kBlockFrames = 4800;
inline constexpr int kSliceFrames = 240;
static_assert(kBlockFrames % kSliceFrames == 0, "a block is made of whole slices");
// The longest block (100 ms) holds 20 slices; a record has room for that many, and shorter
// blocks use the leading ones.
inline constexpr int kMaxSlicesPerBlock = kBlockFrames / kSliceFrames;

struct BlockRecord {
  // 1 for the first block after the capture started, then one more per block; 0 = none.
  std::uint64_t sequence = 0;
  // When the block's first sample was recorded, on the monotonic clock (CLOCK_MONOTONIC,
  // std::chrono::steady_clock on Linux), in nanoseconds: the time the sound system handed
  // the chunk over, less what followed the block in that chunk, less the stream's latency as
  // the server reports it, less the block's own length. 0 when no time was known.
  std::int64_t firstSampleNs = 0;
  // The position of the block's first sample in the capture's sample ring
  // (CaptureState::samples): its audio is found there by position while the ring still holds
  // it. Positions go on from one open of the capture to the next.
  std::uint64_t firstSample = 0;
  // The block's peak, 0..32768, and the peak of each of its slices in order; the block's
  // peak is the largest slice peak. Only the first `sliceCount` slices belong to the block
  // (20, 10 or 5 for blocks of 100, 50 or 25 ms); the rest are 0.
  std::int32_t peak = 0;
  std::int32_t sliceCount = kMaxSlicesPerBlock;
  std::array<std::int32_t, kMaxSlicesPerBlock> slicePeaks{};
};

}  // namespace velmora
