// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Reading the reports a program writes to the receiver, and the log line for each report.
//
// A set-frequency report, as hid_write hands it to the hidraw node: 65 bytes, report ID 0 at
// index 0, the command 0x64 at index 1, the frequency's low 24 bits little-endian at 2..4.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace simreceiver {

inline constexpr std::uint8_t kSetFrequencyCommand = 0x64;

// The frequency of a set-frequency report (0..16777215 kHz), or empty for any other write.
std::optional<std::int32_t> DecodeSetFrequency(std::span<const std::uint8_t> written) noexcept;

// One log line (without the newline):
//   "<seconds since start, 6 decimals> <device kind> <index> freq <kHz or -> report <hex bytes>"
// e.g. "1.250000 dongle 0 freq 433000 report 00 64 68 9b 06 00 ..."; "freq -" for a write
// that is no set-frequency report. The kind is "dongle" or "decoy".
std::string FormatLogLine(std::chrono::microseconds sinceStart, std::string_view deviceKind,
                          std::size_t deviceIndex, std::span<const std::uint8_t> written);

}  // namespace simreceiver
