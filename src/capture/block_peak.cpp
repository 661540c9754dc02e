// SPDX-License-Identifier: GPL-3.0-or-later

#include "capture/block_peak.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// The largest and the smallest sample are tracked apart, in 16 bits, because |-32768| does not
// fit in 16 bits; they meet in 32 bits at the end. That keeps the scan in packed 16-bit
// max/min instructions, eight or more samples each.

inline std::int16_t SampleAt(const unsigned char* bytes, std::size_t index) noexcept {
  std::int16_t sample;
  std::memcpy(&sample, bytes + 2 * index, sizeof sample);  // the host is little-endian too
  return sample;
}

#if defined(__GNUC__)
// Two independent pairs of 8-lane accumulators keep the processor's max/min units busy; the
// compiler's own vectoriser at -O2 reduces across lanes every few samples and runs at less
// than half this speed.
using Lanes = std::int16_t __attribute__((vector_size(16)));
constexpr std::size_t kLaneCount = sizeof(Lanes) / sizeof(std::int16_t);

inline Lanes LanesAt(const unsigned char* bytes, std::size_t index) noexcept {
  Lanes lanes;
  std::memcpy(&lanes, bytes + 2 * index, sizeof lanes);
  return lanes;
}

inline Lanes Max(Lanes a, Lanes b) noexcept { return a > b ? a : b; }
inline Lanes Min(Lanes a, Lanes b) noexcept { return a < b ? a : b; }

// Scans the leading whole runs of 2 * kLaneCount samples; returns how many samples it took.
std::size_t ScanRuns(const unsigned char* bytes, std::size_t count, std::int16_t& highest,
                     std::int16_t& lowest) noexcept {
  Lanes high0{}, high1{}, low0{}, low1{};
  std::size_t i = 0;
  for (; i + 2 * kLaneCount <= count; i += 2 * kLaneCount) {
    const Lanes a = LanesAt(bytes, i);
    const Lanes b = LanesAt(bytes, i + kLaneCount);
    high0 = Max(high0, a);
    low0 = Min(low0, a);
    high1 = Max(high1, b);
    low1 = Min(low1, b);
  }
  const Lanes high = Max(high0, high1);
  const Lanes low = Min(low0, low1);
  for (std::size_t lane = 0; lane < kLaneCount; ++lane) {
    highest = std::max(highest, static_cast<std::int16_t>(high[lane]));
    lowest = std::min(lowest, static_cast<std::int16_t>(low[lane]));
  }
  return i;
}
#else
std::size_t ScanRuns(const unsigned char*, std::size_t, std::int16_t&, std::int16_t&) noexcept {
  return 0;  // the plain loop below takes every sample
}
#endif

std::int32_t PeakOfSamples(const unsigned char* data, std::size_t count) noexcept {
  std::int16_t highest = 0;
  std::int16_t lowest = 0;
  for (std::size_t i = ScanRuns(data, count, highest, lowest); i < count; ++i) {
    const std::int16_t sample = SampleAt(data, i);
    highest = std::max(highest, sample);
    lowest = std::min(lowest, sample);
  }
  return std::max<std::int32_t>(highest, -static_cast<std::int32_t>(lowest));
}

}  // namespace

std::int32_t BlockPeak(const void* bytes, std::size_t byteCount) noexcept {
  return PeakOfSamples(static_cast<const unsigned char*>(bytes), byteCount / 2);
}

std::int32_t BlockSlicePeaks(const void* bytes, std::size_t byteCount, std::int32_t* slicePeaks,
                             std::size_t sliceCount) noexcept {
  if (sliceCount == 0) return BlockPeak(bytes, byteCount);
  const auto* data = static_cast<const unsigned char*>(bytes);
  const std::size_t count = byteCount / 2;
  const std::size_t perSlice = count / sliceCount;
  std::int32_t peak = 0;
  for (std::size_t slice = 0; slice < sliceCount; ++slice) {
    const std::size_t first = slice * perSlice;
    const std::size_t samples = slice + 1 == sliceCount ? count - first : perSlice;
    slicePeaks[slice] = samples == 0 ? 0 : PeakOfSamples(data + 2 * first, samples);
    peak = std::max(peak, slicePeaks[slice]);
  }
  return peak;
}

}  // namespace velmora
