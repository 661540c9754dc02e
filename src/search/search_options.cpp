// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/search_options.h"

namespace velmora {

// Brings search options into usable form: an unknown step time falls back to kBlockMs, a time
// becomes whole blocks, and a set of options passes only if each limited value is in range.
std::int32_t ValidStepTimeMs(std::int32_t ms) noexcept {
  return ms == kHalfStepTimeMs || ms == kQuarterStepTimeMs ? ms : kBlockMs;
}

std::int64_t BlocksCovering(std::int64_t ms, std::int32_t blockMs) noexcept {
  if (ms <= 0) return 0;
  if (blockMs <= 0) blockMs = kBlockMs;
  // Adding blockMs - 1 rounds up: 250 ms at 100 gives 349 / 100 = 3 blocks, 200 ms stays 2.
  return (ms + blockMs - 1) / blockMs;
}

bool IsValid(const SearchOptions& options) noexcept {
  return options.holdLevel >= 0 && options.holdLevel <= kMaxHoldLevel && options.hangTimeMs >= 0 &&
         options.hangTimeMs <= kMaxHangTimeMs && options.longestHoldS >= 0 &&
         options.longestHoldS <= kMaxLongestHoldS &&
         options.skippedFrequencies.size() <= kMaxSkippedFrequencies &&
         options.receiverDelayMs >= 0 && options.receiverDelayMs <= kMaxReceiverDelayMs &&
         ValidStepTimeMs(options.stepTimeMs) == options.stepTimeMs;
}

}  // namespace velmora
