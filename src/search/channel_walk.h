// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The channels a search goes through instead of a range: their kHz in the user's order, each
// enabled or locked out. Only enabled channels are ever visited, forward in list order or
// backward, wrapping at either end; with none enabled there is nowhere to go. The names and the
// file a list comes from are not the search's business (channels/).
//
// No allocation after construction, so the search may walk it on every block.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

struct ListedChannel {
  std::int32_t frequencyKHz = 0;
  bool enabled = true;
};

class ChannelWalk {
 public:
  using Position = std::ptrdiff_t;  // an index into the list as given

  explicit ChannelWalk(const std::vector<ListedChannel>& channels);

  Position Count() const noexcept { return static_cast<Position>(m_frequencies.size()); }
  Position EnabledCount() const noexcept { return static_cast<Position>(m_enabled.size()); }
  std::int32_t FrequencyAt(Position position) const noexcept { return m_frequencies[static_cast<std::size_t>(position)]; }

  // The next enabled channel after `position` (-1: from before the first), round past the end.
  std::optional<Position> After(Position position) const noexcept;
  // The one before `position` (Count(): from after the last), round past the start.
  std::optional<Position> Before(Position position) const noexcept;
  // The first channel on `kHz`, enabled or not.
  std::optional<Position> PositionOf(std::int32_t kHz) const noexcept;
  // Where a search from `kHz` begins: the channel there if it is enabled, else the next enabled
  // one in the search's direction; from a kHz not in the list, the first (upward) or last.
  std::optional<Position> StartAt(std::int32_t kHz, bool upward) const noexcept;

 private:
  std::vector<std::int32_t> m_frequencies;                // by position
  std::vector<Position> m_enabled;                        // ascending
  std::vector<std::pair<std::int32_t, Position>> m_byKHz;  // sorted; first position on each kHz
};

}  // namespace velmora
