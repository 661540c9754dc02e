// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Hands block records from the audio thread to the window's thread without locks.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "capture/block_record.h"

namespace velmora {

// A fixed ring of the newest kCapacity block records with one writer (the audio thread) and
// one reader (the window's thread). Each slot is guarded by a sequence lock: the writer never
// waits and never allocates, and a reader that raced a write sees the slot as changed and
// skips it instead of reading half of two records. A reader that falls more than kCapacity
// blocks behind loses the oldest ones, which it is told of.
//
// Publish only from one thread at a time; ReadNewer only from one thread at a time. The two
// may run at the same time.
class BlockRing {
 public:
  // 6.4 s of 100 ms blocks, 1.6 s of 25 ms ones: far more than a busy window falls behind.
  static constexpr std::size_t kCapacity = 64;

  // Stores `record` (its sequence must be one more than the last one published) and makes it
  // visible to the reader. Never blocks.
  void Publish(const BlockRecord& record) noexcept;

  // The sequence number of the newest record published, 0 before the first.
  std::uint64_t NewestSequence() const noexcept;

  // Copies the records after sequence `after`, oldest first, into `out` (room for `max`),
  // and returns how many; with more than `max` newer ones, the newest `max`. `skipped`
  // receives how many records after `after` were not delivered: overwritten before they
  // could be read, torn by a write during the copy, or older than the newest `max` (0 when
  // none). Returns 0 when nothing newer is there. Either way the reader is then up to date
  // with sequence `after` + returned count + `skipped`, the newest at the time of the call.
  std::size_t ReadNewer(std::uint64_t after, BlockRecord* out, std::size_t max,
                        std::uint64_t& skipped) const noexcept;

 private:
  struct Slot {
    // 2 * sequence while the slot holds that record, odd while it is being written.
    std::atomic<std::uint64_t> version{0};
    std::atomic<std::int64_t> firstSampleNs{0};
    std::atomic<std::uint64_t> firstSample{0};
    std::atomic<std::int32_t> peak{0};
    std::atomic<std::int32_t> sliceCount{0};
    std::array<std::atomic<std::int32_t>, kMaxSlicesPerBlock> slicePeaks{};
  };

  // Reads the slot that should hold `sequence`; false when it holds another or was rewritten
  // meanwhile.
  bool ReadSlot(std::uint64_t sequence, BlockRecord& out) const noexcept;

  std::array<Slot, kCapacity> m_slots{};
  std::atomic<std::uint64_t> m_newest{0};
};

}  // namespace velmora
