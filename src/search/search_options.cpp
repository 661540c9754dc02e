// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/search_options.h"

namespace velmora {

std::int64_t BlocksCovering(std::int64_t ms) noexcept {
  if (ms <= 0) return 0;
  return (ms + kBlockMs - 1) / kBlockMs;
}

bool IsValid(const SearchOptions& options) noexcept {
  return options.holdLevel >= 0 && options.holdLevel <= kMaxHoldLevel && options.hangTimeMs >= 0 &&
         options.hangTimeMs <= kMaxHangTimeMs && options.longestHoldS >= 0 &&
         options.longestHoldS <= kMaxLongestHoldS &&
         options.skippedFrequencies.size() <= kMaxSkippedFrequencies &&
         options.receiverDelayMs >= 0 && options.receiverDelayMs <= kMaxReceiverDelayMs;
}

}  // namespace velmora
