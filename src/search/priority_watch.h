// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When a running search looks in on its priority channel: every so many blocks, only while it
// does not hold, for the receiver delay plus one block. It never cuts a hold: a visit that falls
// due during one waits until the hold is over. SearchController asks it on every block of a
// running search that has a priority channel.
//
// A visit: the search tunes the priority channel (Tune) and then, on each of the next blocks,
// is told Wait while the receiver still brings the old frequency's sound (the receiver delay in
// blocks, rounded up) and Judge on the first block that is the priority channel's: loud, the
// search holds there as on any channel; quiet, it goes back to where it was. The count to the
// next visit starts after the judged block.
//
// Plain C++, no allocation: the search may ask it on every block, on its one thread.

#include <cstdint>

#include "search/search_options.h"

namespace velmora {

enum class PriorityAction {
  None,   // search on as usual
  Tune,   // tune the priority channel with this block instead of the search's next step
  Wait,   // the receiver is still on the way: this block says nothing of the priority channel
  Judge,  // this block is the priority channel's: hold when loud, else go back
};

class PriorityWatch {
 public:
  // Off (never visits) when `everyBlocks` <= 0.
  PriorityWatch(std::int32_t everyBlocks, std::int32_t delayBlocks) noexcept;
  // From the options: a visit every `everyS` seconds (0 off, at most kMaxPriorityEveryS), a
  // receiver delay of `receiverDelayMs`, blocks of `blockMs`.
  static PriorityWatch ForOptions(std::int32_t everyS, std::int32_t receiverDelayMs, std::int32_t blockMs) noexcept;

  // One block of a running search, and whether the search holds in it; what to do with it.
  PriorityAction OnBlock(bool holding) noexcept;
  // The search stopped or started again: the count begins anew and a visit under way is dropped.
  void Restart() noexcept;

  bool Visiting() const noexcept { return m_waitLeft >= 0; }

 private:
  std::int32_t m_everyBlocks;
  std::int32_t m_delayBlocks;
  std::int32_t m_sinceVisit = 0;
  std::int32_t m_waitLeft = -1;  // -1: no visit under way
};

}  // namespace velmora
