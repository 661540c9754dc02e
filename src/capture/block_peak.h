// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The level of one recorded block.

#include <cstddef>
#include <cstdint>

namespace velmora {

// Largest absolute value of the signed 16-bit little-endian samples in `bytes`.
//
// `byteCount` bytes are read; the sample count is byteCount / 2 (a trailing odd byte is
// ignored). The result is computed in 32 bits starting from 0, so it lies in 0..32768: an
// empty block or digital silence gives 0 and a sample of -32768 gives 32768. `bytes` need not
// be aligned and may be null only when byteCount is 0. Single pass, no allocation, safe on any
// thread (reads only its arguments).
std::int32_t BlockPeak(const void* bytes, std::size_t byteCount) noexcept;

// The same peak, and in the same pass the peak of each of `sliceCount` consecutive slices of
// the samples, stored in `slicePeaks[0..sliceCount)`: every slice holds count / sliceCount
// samples, the last one the rest as well. With fewer samples than slices the leading slices
// are empty and give 0. Returns the largest slice peak, which is BlockPeak's result.
std::int32_t BlockSlicePeaks(const void* bytes, std::size_t byteCount, std::int32_t* slicePeaks,
                             std::size_t sliceCount) noexcept;

}  // namespace velmora
