// SPDX-License-Identifier: GPL-3.0-or-later

#include "dongle_protocol.h"

#include <cstdio>

namespace simreceiver {

// Turns the raw bytes of a write into a tuning and into a log line, with FormatLogLine relying on
// DecodeSetFrequency to tell a set-frequency report from other writes. The size is checked before
// any byte is read, so short and empty writes are simply no tuning. Bytes 68 9b 06 give 0x069b68 =
// 433000.
std::optional<std::int32_t> DecodeSetFrequency(std::span<const std::uint8_t> written) noexcept {
  if (written.size() < 5 || written[0] != 0x00 || written[1] != kSetFrequencyCommand)
    return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(written[2]) |
                                   static_cast<std::uint32_t>(written[3]) << 8 |
                                   static_cast<std::uint32_t>(written[4]) << 16);
}

std::string FormatLogLine(std::chrono::microseconds sinceStart, std::string_view deviceKind,
                          std::size_t deviceIndex, std::span<const std::uint8_t> written) {
  const long long us = sinceStart.count();
  char time[32];
  // The zero padding keeps the fraction's place value: 1002500 us prints as 1.002500, not 1.2500.
  std::snprintf(time, sizeof time, "%lld.%06lld", us / 1000000, us % 1000000);
  const auto frequency = DecodeSetFrequency(written);
  std::string line = time;
  line += ' ';
  line += deviceKind;
  line += ' ';
  line += std::to_string(deviceIndex);
  line += " freq ";
  line += frequency ? std::to_string(*frequency) : std::string("-");
  line += " report";
  // Three characters per byte, a space and two hex digits: 195 for a 65-byte report.
  line.reserve(line.size() + 3 * written.size());
  static constexpr char kHex[] = "0123456789abcdef";
  for (const std::uint8_t byte : written) {
    line += ' ';
    line += kHex[byte >> 4];
    line += kHex[byte & 0x0F];
  }
  return line;
}

}  // namespace simreceiver
