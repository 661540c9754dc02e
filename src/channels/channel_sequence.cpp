// SPDX-License-Identifier: GPL-3.0-or-later
#include "channels/channel_sequence.h"

#include <algorithm>

namespace velmora {

// Holds a channel list and answers which enabled channel comes after or before a position, and
// where a frequency sits. The constructor prepares the lookups in one pass and the queries only
// read them. Positions count the whole list, disabled channels included.
ChannelSequence::ChannelSequence(QList<Channel> channels) : m_channels(std::move(channels)) {
  bool priorityFound = false;
  for (qsizetype position = 0; position < m_channels.size(); ++position) {
    const Channel& channel = m_channels.at(position);
    if (channel.enabled) m_enabled.push_back(position);
    // Only the first marked channel counts: if it is disabled, a later mark does not take its
    // place.
    if (channel.priority && !priorityFound) {
      priorityFound = true;
      if (channel.enabled) m_priority = position;
    }
    if (!m_firstOnKHz.contains(channel.frequencyKHz)) m_firstOnKHz.insert(channel.frequencyKHz, position);
  }
}

std::optional<qsizetype> ChannelSequence::After(qsizetype position) const {
  if (m_enabled.empty()) return std::nullopt;
  // m_enabled is in rising order, as binary search needs. With 1 and 4 enabled, After(1) gives 4
  // and After(4) wraps to 1.
  const auto next = std::upper_bound(m_enabled.begin(), m_enabled.end(), position);
  return next == m_enabled.end() ? m_enabled.front() : *next;
}

std::optional<qsizetype> ChannelSequence::Before(qsizetype position) const {
  if (m_enabled.empty()) return std::nullopt;
  const auto next = std::lower_bound(m_enabled.begin(), m_enabled.end(), position);
  return next == m_enabled.begin() ? m_enabled.back() : *(next - 1);
}

std::optional<qsizetype> ChannelSequence::StartAt(std::int32_t currentKHz, bool upwards) const {
  const std::optional<qsizetype> at = PositionOf(currentKHz);
  // -1 lies before every position, so After gives the first enabled channel.
  if (!at) return upwards ? After(-1) : Before(Count());
  if (m_channels.at(*at).enabled) return at;
  return upwards ? After(*at) : Before(*at);
}

std::optional<qsizetype> ChannelSequence::PositionOf(std::int32_t kHz) const {
  const auto found = m_firstOnKHz.constFind(kHz);
  if (found == m_firstOnKHz.constEnd()) return std::nullopt;
  return *found;
}

QString ChannelSequence::NameOf(std::int32_t kHz) const {
  const std::optional<qsizetype> at = PositionOf(kHz);
  return at ? m_channels.at(*at).name : QString();
}

}  // namespace velmora
