// SPDX-License-Identifier: GPL-3.0-or-later

#include "capture/block_ring.h"

#include <algorithm>

namespace velmora {

// A sequence lock without fences (which ThreadSanitizer cannot follow): the writer marks the
// slot odd and then stores every field with release, the reader loads every field with
// acquire. A reader that sees any field of a newer write therefore also sees the odd mark when
// it checks the version again, and throws the torn copy away.
void BlockRing::Publish(const BlockRecord& record) noexcept {
  Slot& slot = m_slots[record.sequence % kCapacity];
  const std::uint64_t version = 2 * record.sequence;
  slot.version.store(version - 1, std::memory_order_relaxed);
  slot.firstSampleNs.store(record.firstSampleNs, std::memory_order_release);
  slot.firstSample.store(record.firstSample, std::memory_order_release);
  slot.peak.store(record.peak, std::memory_order_release);
  slot.sliceCount.store(record.sliceCount, std::memory_order_release);
  for (int i = 0; i < kMaxSlicesPerBlock; ++i) {
    slot.slicePeaks[static_cast<std::size_t>(i)].store(
        record.slicePeaks[static_cast<std::size_t>(i)], std::memory_order_release);
  }
  slot.version.store(version, std::memory_order_release);
  m_newest.store(record.sequence, std::memory_order_release);
}

std::uint64_t BlockRing::NewestSequence() const noexcept {
  return m_newest.load(std::memory_order_acquire);
}

bool BlockRing::ReadSlot(std::uint64_t sequence, BlockRecord& out) const noexcept {
  const Slot& slot = m_slots[sequence % kCapacity];
  const std::uint64_t before = slot.version.load(std::memory_order_acquire);
  if (before != 2 * sequence) return false;
  out.sequence = sequence;
  out.firstSampleNs = slot.firstSampleNs.load(std::memory_order_acquire);
  out.firstSample = slot.firstSample.load(std::memory_order_acquire);
  out.peak = slot.peak.load(std::memory_order_acquire);
  out.sliceCount = slot.sliceCount.load(std::memory_order_acquire);
  for (int i = 0; i < kMaxSlicesPerBlock; ++i) {
    out.slicePeaks[static_cast<std::size_t>(i)] =
        slot.slicePeaks[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
  }
  return slot.version.load(std::memory_order_relaxed) == before;
}

std::size_t BlockRing::ReadNewer(std::uint64_t after, BlockRecord* out, std::size_t max,
                                 std::uint64_t& skipped) const noexcept {
  skipped = 0;
  const std::uint64_t newest = NewestSequence();
  if (newest <= after || max == 0) return 0;
  // Only the last kCapacity - 1 slots are safe from the writer's next record.
  const std::uint64_t oldestKept = newest >= kCapacity ? newest - (kCapacity - 2) : 1;
  std::uint64_t next = std::max(after + 1, oldestKept);
  // Newest first when `out` is short: the window wants the latest blocks.
  if (newest - next + 1 > max) next = newest - max + 1;
  std::size_t count = 0;
  for (std::uint64_t sequence = next; sequence <= newest; ++sequence) {
    if (ReadSlot(sequence, out[count])) {
      ++count;
    }
  }
  skipped = (newest - after) - count;
  return count;
}

}  // namespace velmora
