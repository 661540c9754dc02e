// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/priority_watch.h"

#include <algorithm>

namespace velmora {

// Counts blocks in two phases: m_sinceVisit climbs until a visit is due, then m_waitLeft runs down
// to 0, where the block is judged and the count restarts.
PriorityWatch::PriorityWatch(std::int32_t everyBlocks, std::int32_t delayBlocks) noexcept
    : m_everyBlocks(everyBlocks), m_delayBlocks(std::max<std::int32_t>(0, delayBlocks)) {}

PriorityWatch PriorityWatch::ForOptions(std::int32_t everyS, std::int32_t receiverDelayMs,
                                        std::int32_t blockMs) noexcept {
  if (everyS <= 0 || blockMs <= 0) return PriorityWatch(0, 0);
  const std::int32_t every = std::min(everyS, kMaxPriorityEveryS) * 1000 / blockMs;
  // A delay of 250 ms in 100 ms blocks gives (250 + 99) / 100 = 3.
  const std::int32_t delay = (std::max<std::int32_t>(0, receiverDelayMs) + blockMs - 1) / blockMs;  // rounded up
  return PriorityWatch(every, delay);
}

PriorityAction PriorityWatch::OnBlock(bool holding) noexcept {
  if (m_everyBlocks <= 0) return PriorityAction::None;
  if (m_waitLeft > 0) {
    --m_waitLeft;
    return PriorityAction::Wait;
  }
  if (m_waitLeft == 0) {
    m_waitLeft = -1;
    m_sinceVisit = 0;
    return PriorityAction::Judge;
  }
  // Stops at m_everyBlocks, so a visit due during a hold stays due until the first block without
  // one.
  if (m_sinceVisit < m_everyBlocks) ++m_sinceVisit;
  if (holding || m_sinceVisit < m_everyBlocks) return PriorityAction::None;
  // With 2 delay blocks the next calls return Wait, Wait, Judge; with 0, Judge at once.
  m_waitLeft = m_delayBlocks;
  return PriorityAction::Tune;
}

void PriorityWatch::Restart() noexcept {
  m_sinceVisit = 0;
  m_waitLeft = -1;
}

}  // namespace velmora
