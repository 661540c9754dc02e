// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the search is handed for every measured audio block. (Tuning reports come as plain
// values: SearchController::OnTuningReport.)

#include <array>
#include <cstddef>
#include <cstdint>

#include "search/block_geometry.h"

namespace velmora {

// One measured audio block as the search judges it.
struct SearchBlock {
  std::uint64_t sequence = 0;  // counts the capture's blocks, one up per block
  std::int32_t peak = 0;       // 0..32768
  // When its first sample was recorded, on the clock of the tuning reports, in ns; 0: unknown.
  std::int64_t firstSampleNs = 0;
  // How many kSearchSliceNs slices it holds (20 at a step time of 100 ms, 10 at 50, 5 at 25),
  // and their peaks in order; all 0 when unknown. Slices from sliceCount on are 0 and not part
  // of it.
  std::int32_t sliceCount = kSearchBlockSlices;
  std::array<std::int32_t, kSearchBlockSlices> slicePeaks{};

  // sliceCount kept inside 1..kSearchBlockSlices, so no slice past the array is ever read.
  std::size_t Slices() const noexcept {
    return sliceCount < 1 ? 1 : sliceCount > kSearchBlockSlices ? kSearchBlockSlices
                                                                : static_cast<std::size_t>(sliceCount);
  }
};

}  // namespace velmora
