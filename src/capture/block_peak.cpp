#include "capture/block_peak.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// Runs of a fixed length let the compiler turn the inner loop into packed 16-bit max/min
// instructions even at -O2, where it only vectorises loops with a known trip count. The
// largest and the smallest sample are tracked apart because |-32768| does not fit in 16 bits;
// they meet in 32 bits at the end.
constexpr std::size_t kRunSamples = 64;

inline std::int16_t SampleAt(const unsigned char* bytes, std::size_t index) noexcept {
  std::int16_t sample;
  std::memcpy(&sample, bytes + 2 * index, sizeof sample);  // the host is little-endian too
  return sample;
}

}  // namespace

std::int32_t BlockPeak(const void* bytes, std::size_t byteCount) noexcept {
  const auto* data = static_cast<const unsigned char*>(bytes);
  const std::size_t count = byteCount / 2;
  std::int16_t highest = 0;
  std::int16_t lowest = 0;

  std::size_t i = 0;
  for (; i + kRunSamples <= count; i += kRunSamples) {
    for (std::size_t j = 0; j < kRunSamples; ++j) {
      const std::int16_t sample = SampleAt(data, i + j);
      highest = std::max(highest, sample);
      lowest = std::min(lowest, sample);
    }
  }
  for (; i < count; ++i) {
    const std::int16_t sample = SampleAt(data, i);
    highest = std::max(highest, sample);
    lowest = std::min(lowest, sample);
  }
  return std::max<std::int32_t>(highest, -static_cast<std::int32_t>(lowest));
}

}  // namespace velmora
