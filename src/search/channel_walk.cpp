// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/channel_walk.h"

#include <algorithm>

namespace velmora {

// Turns a channel list into two sorted indexes, enabled positions and (kHz, position) pairs, so
// later lookups are binary searches that allocate nothing. After and Before step through the
// enabled positions and wrap; StartAt finds a kHz with PositionOf and falls back on them when that
// channel is locked out or not listed.
ChannelWalk::ChannelWalk(const std::vector<ListedChannel>& channels) {
  m_frequencies.reserve(channels.size());
  m_byKHz.reserve(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const auto position = static_cast<Position>(i);
    m_frequencies.push_back(channels[i].frequencyKHz);
    if (channels[i].enabled) m_enabled.push_back(position);
    m_byKHz.emplace_back(channels[i].frequencyKHz, position);
  }
  // Stable, so that the first channel on a kHz stays first among its equals.
  std::stable_sort(m_byKHz.begin(), m_byKHz.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::optional<ChannelWalk::Position> ChannelWalk::After(Position position) const noexcept {
  if (m_enabled.empty()) return std::nullopt;
  // `position` itself need not be enabled: with 1 and 4 enabled, 2 gives 4, and 4 wraps to 1.
  const auto next = std::upper_bound(m_enabled.begin(), m_enabled.end(), position);
  return next == m_enabled.end() ? m_enabled.front() : *next;
}

std::optional<ChannelWalk::Position> ChannelWalk::Before(Position position) const noexcept {
  if (m_enabled.empty()) return std::nullopt;
  const auto next = std::lower_bound(m_enabled.begin(), m_enabled.end(), position);
  // With a single enabled channel the wrap returns that same channel.
  return next == m_enabled.begin() ? m_enabled.back() : *(next - 1);
}

std::optional<ChannelWalk::Position> ChannelWalk::PositionOf(std::int32_t kHz) const noexcept {
  const auto found = std::lower_bound(m_byKHz.begin(), m_byKHz.end(), kHz,
                                      [](const auto& entry, std::int32_t f) { return entry.first < f; });
  // lower_bound stops at the next higher kHz when this one is missing, hence the equality check.
  if (found == m_byKHz.end() || found->first != kHz) return std::nullopt;
  return found->second;
}

std::optional<ChannelWalk::Position> ChannelWalk::StartAt(std::int32_t kHz, bool upward) const noexcept {
  const std::optional<Position> at = PositionOf(kHz);
  if (!at) return upward ? After(-1) : Before(Count());
  if (std::binary_search(m_enabled.begin(), m_enabled.end(), *at)) return at;
  return upward ? After(*at) : Before(*at);
}

}  // namespace velmora
