// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How long one audio block is and how it is cut, in the search's terms. The block is the
// search's clock: it makes at most one step per block, and counts hang time and longest hold in
// blocks; with the receiver's delay set it judges each block in slices. Everything the search
// and the hits count in blocks derives from the two numbers below, so a block of another
// length is a change here (and in the capture's frames, capture/block_record.h, which the
// session checks at compile time against these).

#include <cstdint>

namespace velmora {

// One audio block, in ns: 100 ms. This is the usual and the longest block; a faster search
// steps on blocks of 50 or 25 ms instead (the step times below), cut into the same slices.
inline constexpr std::int64_t kSearchBlockNs = 100'000'000;
// One slice of a block, in ns: short enough to place a level change within its block.
inline constexpr std::int64_t kSearchSliceNs = 5'000'000;

static_assert(kSearchBlockNs % kSearchSliceNs == 0, "a block is made of whole slices");
static_assert(kSearchBlockNs % 1'000'000 == 0, "hang time and longest hold are counted in whole ms");

// Slices in the longest block; a shorter one uses the leading ones (SearchBlock::sliceCount).
inline constexpr int kSearchBlockSlices = static_cast<int>(kSearchBlockNs / kSearchSliceNs);
// The block's length in ms, the unit the options' times are rounded to at the usual step time.
inline constexpr std::int32_t kBlockMs = static_cast<std::int32_t>(kSearchBlockNs / 1'000'000);

// The step times a search can run at: one step per quiet block of this length, so 10, 20 or 40
// steps a second. Hang time and longest hold are counted in whole blocks of the step time.
// Shorter ones need the receiver's delay set, as its audio settles late.
inline constexpr std::int32_t kHalfStepTimeMs = kBlockMs / 2;
inline constexpr std::int32_t kQuarterStepTimeMs = kBlockMs / 4;
static_assert(kQuarterStepTimeMs * 1'000'000 % kSearchSliceNs == 0, "every step time is whole slices");

}  // namespace velmora
