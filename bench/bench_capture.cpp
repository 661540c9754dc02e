// SPDX-License-Identifier: GPL-3.0-or-later
// The level of one 100 ms block against a plain read of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "capture/block_peak.h"
#include "capture/capture.h"

namespace {

constexpr std::size_t kBlockBytes = velmora::kBlockFrames * 2;

std::vector<std::uint8_t> NoisyBlock() {
  std::vector<std::uint8_t> block(kBlockBytes);
  std::uint32_t state = 12345;
  for (auto& byte : block) {
    state = state * 1664525U + 1013904223U;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return block;
}

void BM_BlockPeak(benchmark::State& state) {
  const std::vector<std::uint8_t> block = NoisyBlock();
  for (auto _ : state) {
    benchmark::DoNotOptimize(block.data());
    benchmark::DoNotOptimize(velmora::BlockPeak(block.data(), block.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBlockBytes));
}
BENCHMARK(BM_BlockPeak);

// The floor: every byte loaded once, 16 at a time, as wide as the peak's own loads, and
// folded together.
using Chunk = std::uint64_t __attribute__((vector_size(16)));

void BM_MemoryRead(benchmark::State& state) {
  const std::vector<std::uint8_t> block = NoisyBlock();
  for (auto _ : state) {
    benchmark::DoNotOptimize(block.data());
    Chunk folded0{}, folded1{};
    for (std::size_t i = 0; i < kBlockBytes; i += 2 * sizeof(Chunk)) {
      Chunk a, b;
      std::memcpy(&a, block.data() + i, sizeof a);
      std::memcpy(&b, block.data() + i + sizeof a, sizeof b);
      folded0 |= a;
      folded1 |= b;
    }
    const Chunk folded = folded0 | folded1;
    benchmark::DoNotOptimize(folded[0] | folded[1]);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBlockBytes));
}
BENCHMARK(BM_MemoryRead);

}  // namespace

BENCHMARK_MAIN();
