// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the user may change about how the search holds and steps. Every default gives the
// plain search: hold above 1024, step on at the first quiet block, hold for as long as it is
// loud, skip nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/block_geometry.h"

namespace velmora {

// A block whose peak is above this holds the search; 1024 or less lets it step.
inline constexpr std::int32_t kHoldLevel = 1024;

// `ms` when it is one of the step times (kBlockMs, kHalfStepTimeMs, kQuarterStepTimeMs);
// kBlockMs otherwise.
std::int32_t ValidStepTimeMs(std::int32_t ms) noexcept;

inline constexpr std::int32_t kMaxHoldLevel = 32767;
inline constexpr std::int32_t kMaxHangTimeMs = 10000;
inline constexpr std::int32_t kMaxLongestHoldS = 3600;
inline constexpr std::size_t kMaxSkippedFrequencies = 1000;
inline constexpr std::int32_t kMaxReceiverDelayMs = 2000;
// How often a running search looks in on a list's priority channel ([Options] PriorityEveryS,
// seconds): at most once a minute, every 2 s unless set; 0 never.
inline constexpr std::int32_t kMaxPriorityEveryS = 60;
inline constexpr std::int32_t kDefaultPriorityEveryS = 2;

struct SearchOptions {
  // A block whose peak is above this holds the search (0..kMaxHoldLevel).
  std::int32_t holdLevel = kHoldLevel;
  // After the level drops, stay this long before stepping on (0..kMaxHangTimeMs); rounded up
  // to whole blocks.
  std::int32_t hangTimeMs = 0;
  // After holding this long on one frequency, step on even while loud (0..kMaxLongestHoldS);
  // 0: no limit.
  std::int32_t longestHoldS = 0;
  // kHz that automatic steps never land on, at most kMaxSkippedFrequencies, in the order the
  // user gave them (duplicates are harmless).
  std::vector<std::int32_t> skippedFrequencies;
  // How long after a tuning's write returned the receiver's audio is that frequency's
  // (0..kMaxReceiverDelayMs). 0: a block is taken as the current frequency's, as it comes.
  std::int32_t receiverDelayMs = 0;
  // Whether remote control (hamlib's rigctl protocol on the loopback, port 4532) runs while
  // the window is open. The search itself never looks at it.
  bool remoteControl = false;
  // How long one block, and so one step, lasts (kBlockMs, kHalfStepTimeMs or
  // kQuarterStepTimeMs). Hold level, hang time and longest hold keep their meaning in time.
  std::int32_t stepTimeMs = kBlockMs;

  bool operator==(const SearchOptions&) const = default;
};

// Whole blocks of `blockMs` (kBlockMs unless given) covering `ms` (rounded up); 0 for 0 or less.
std::int64_t BlocksCovering(std::int64_t ms, std::int32_t blockMs = kBlockMs) noexcept;

// True when every value is inside its range and the list is not too long.
bool IsValid(const SearchOptions& options) noexcept;

}  // namespace velmora
