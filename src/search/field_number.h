// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

// Turns the text of a frequency field into a number the way the C library's base-10 conversion
// does: leading white space (space, tab, line feed, vertical tab, form feed, carriage return) is
// skipped, one optional '+' or '-' is taken, then ASCII digits up to the first non-digit.
// Text without leading digits gives 0 ("433.5" gives 433, "abc" gives 0). A value beyond the
// signed 32-bit range is clamped to its nearest end. Works for any text of any length.
std::int32_t FieldToNumber(std::u16string_view text) noexcept;

}  // namespace velmora
