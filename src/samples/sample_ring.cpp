// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/sample_ring.h"

#include <algorithm>

namespace velmora {

std::size_t SampleRingFramesFor(std::int64_t receiverDelayMs, std::int64_t preRollMs,
                                std::int64_t slackMs) noexcept {
  const std::int64_t ms = std::max<std::int64_t>(receiverDelayMs, 0) +
                          std::max<std::int64_t>(preRollMs, 0) + std::max<std::int64_t>(slackMs, 0);
  return static_cast<std::size_t>(ms * kFramesPerMs);
}

SampleRing::SampleRing(std::size_t capacityFrames)
    : m_capacity(std::max<std::size_t>(capacityFrames, 1)),
      m_samples(std::make_unique<std::atomic<std::int16_t>[]>(m_capacity)) {}

void SampleRing::Write(const std::int16_t* samples, std::size_t count) noexcept {
  if (samples == nullptr || count == 0) return;
  const std::uint64_t end = m_end.load(std::memory_order_relaxed);
  const std::uint64_t newEnd = end + count;
  // Readers that see any sample of this chunk see this claim too (it comes before the
  // samples' release stores), and so learn which older slots are no longer theirs.
  m_claimed.store(newEnd, std::memory_order_relaxed);
  const std::size_t skip = count > m_capacity ? count - m_capacity : 0;
  std::size_t slot = static_cast<std::size_t>((end + skip) % m_capacity);
  for (std::size_t i = skip; i < count; ++i) {
    m_samples[slot].store(samples[i], std::memory_order_release);
    if (++slot == m_capacity) slot = 0;
  }
  m_end.store(newEnd, std::memory_order_release);
}

SampleRing::ReadResult SampleRing::Read(std::uint64_t from, std::int16_t* out,
                                        std::size_t count) const noexcept {
  ReadResult result;
  const std::uint64_t end = m_end.load(std::memory_order_acquire);
  const auto oldestBefore = [this](std::uint64_t claimed) {
    return claimed > m_capacity ? claimed - m_capacity : 0;
  };
  if (from < oldestBefore(m_claimed.load(std::memory_order_acquire))) {
    result.overrun = true;
    result.oldest = oldestBefore(m_claimed.load(std::memory_order_acquire));
    return result;
  }
  const std::size_t available =
      from >= end ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(count, end - from));
  std::size_t slot = static_cast<std::size_t>(from % m_capacity);
  for (std::size_t i = 0; i < available; ++i) {
    out[i] = m_samples[slot].load(std::memory_order_acquire);
    if (++slot == m_capacity) slot = 0;
  }
  // Overwriting goes oldest first, so a write that overtook the copy spoiled its beginning:
  // the whole copy is thrown away and the loss put at `from`.
  const std::uint64_t oldest = oldestBefore(m_claimed.load(std::memory_order_acquire));
  result.oldest = oldest;
  if (from < oldest) {
    result.overrun = true;
    return result;
  }
  result.copied = available;
  return result;
}

}  // namespace velmora
