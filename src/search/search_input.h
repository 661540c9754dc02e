// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the search is handed for every measured audio block. (Tuning reports come as plain
// values: SearchController::OnTuningReport.)

#include <array>
#include <cstdint>

#include "search/block_geometry.h"

namespace velmora {

// One measured audio block as the search judges it.
struct SearchBlock {
  std::uint64_t sequence = 0;  // counts the capture's blocks, one up per block
  std::int32_t peak = 0;       // 0..32768
  // When its first sample was recorded, on the clock of the tuning reports, in ns; 0: unknown.
  std::int64_t firstSampleNs = 0;
  // The peaks of its kSearchSliceNs slices in order; all 0 when unknown.
  std::array<std::int32_t, kSearchBlockSlices> slicePeaks{};
};

}  // namespace velmora
