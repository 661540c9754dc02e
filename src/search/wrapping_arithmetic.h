// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frequency arithmetic as the search does it: 32-bit with two's-complement wrap-around, so any
// field values and steps are safe (2147483647 + 1 is -2147483648, never undefined behaviour).
// Everything that adds to or subtracts from a frequency uses these.

#include <cstdint>

namespace velmora {

constexpr std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t WrappingSub(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace velmora
