// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>

namespace velmora {

// What a running search does on a quiet block. Values are fixed: they are what the window's
// state has always held.
enum class SearchMode : std::int32_t {
  Stopped = 0,
  Up = 1,
  Down = 2,
};

}  // namespace velmora
