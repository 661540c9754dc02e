// SPDX-License-Identifier: GPL-3.0-or-later
// Field text to number, checked against an independent model of the same rules on any text:
// the C library's own wcstol on a wide copy of the text, clamped to 32 bits.
//
// The input is read in one of two ways, chosen by the first byte:
//   even: the rest is raw UTF-16LE code units (any text at all, lone surrogates included);
//   odd:  every further byte is one character, bytes 0x80 and up standing for characters that
//         look like digits, signs or white space but are none in the C locale, so the fuzzer
//         reaches the interesting mixes quickly.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "search/field_number.h"

namespace {

// Characters a user might paste that must not count as digits, signs or white space.
constexpr char16_t kLookalikes[] = {
    u'\u00A0', u'\u2007', u'\u3000', u'\u2028', u'\u0085', u'\u1680', u'\uFEFF',  // spaces
    u'\uFF10', u'\uFF11', u'\uFF19', u'\u0660', u'\u0669', u'\u06F5', u'\u0966',  // digits
    u'\u00B2', u'\u2212', u'\uFF0B', u'\uFF0D', u'\uFE63', u'\u207A',             // sup., signs
    u'\u0000', u'\uFFFF', u'\u00B9',
    // lone surrogate halves
    char16_t{0xD800}, char16_t{0xDC00}, char16_t{0xDBFF}, char16_t{0xDFFF}};

std::u16string Decode(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  if (size == 0) return text;
  if ((data[0] & 1) == 0) {
    for (std::size_t i = 1; i + 1 < size; i += 2) {
      text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
  } else {
    for (std::size_t i = 1; i < size; ++i) {
      const std::uint8_t b = data[i];
      text.push_back(b < 0x80 ? static_cast<char16_t>(b)
                              : kLookalikes[b % (sizeof kLookalikes / sizeof kLookalikes[0])]);
    }
  }
  return text;
}

// The model: the C locale's wcstol, which reads ASCII digits only. wcstol ends at a NUL, and so
// does the field's rule (a NUL is not a digit), so the copy may simply carry it.
std::int32_t ModelToNumber(const std::u16string& text) {
  std::wstring wide(text.begin(), text.end());
  errno = 0;
  const long value = std::wcstol(wide.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = Decode(data, size);
  const std::int32_t got = velmora::FieldToNumber(text);
  const std::int32_t want = ModelToNumber(text);
  if (got != want) {
    std::fprintf(stderr, "FieldToNumber gave %d, the C library %d, for %zu code units:",
                 got, want, text.size());
    for (char16_t c : text) std::fprintf(stderr, " %04X", static_cast<unsigned>(c));
    std::fprintf(stderr, "\n");
    std::abort();
  }
  return 0;
}
