// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The receiver's audio: a 1 kHz tone of a given peak over uniform background noise, 48000 Hz
// mono 16-bit. The tone's phase runs on across calls, so chunks join without clicks; every
// chunk of at least 48 samples (one period) reaches the tone's full peak exactly.
//
// Fill neither allocates nor blocks; it is called from the playback stream's write callback.

#include <array>
#include <cstdint>
#include <span>

namespace simreceiver {

inline constexpr int kSampleRate = 48000;
inline constexpr int kTonePeriodSamples = 48;  // 1 kHz

class ToneSynth {
 public:
  explicit ToneSynth(std::int32_t noiseLevel, std::uint32_t seed = 0x9E3779B9u) noexcept;

  // Writes out.size() samples: tone of peak `toneLevel` (0: none) plus noise, clamped to 16 bits.
  void Fill(std::span<std::int16_t> out, std::int32_t toneLevel) noexcept;

 private:
  std::int32_t NextNoise() noexcept;

  std::array<double, kTonePeriodSamples> m_sine{};
  std::int32_t m_noiseLevel;
  std::uint32_t m_noiseState;
  int m_phase = 0;
};

}  // namespace simreceiver
