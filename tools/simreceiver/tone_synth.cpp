// SPDX-License-Identifier: GPL-3.0-or-later

#include "tone_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace simreceiver {

ToneSynth::ToneSynth(std::int32_t noiseLevel, std::uint32_t seed) noexcept
    : m_noiseLevel(std::clamp(noiseLevel, 0, 32767)), m_noiseState(seed ? seed : 1u) {
  for (int i = 0; i < kTonePeriodSamples; ++i)
    m_sine[static_cast<std::size_t>(i)] = std::sin(2.0 * std::numbers::pi * i / kTonePeriodSamples);
  // Exact extremes, so a chunk's peak is the tone's level and not one below it.
  m_sine[kTonePeriodSamples / 4] = 1.0;
  m_sine[3 * kTonePeriodSamples / 4] = -1.0;
}

std::int32_t ToneSynth::NextNoise() noexcept {
  if (m_noiseLevel == 0) return 0;
  // xorshift32: cheap, deterministic, good enough for background hiss.
  m_noiseState ^= m_noiseState << 13;
  m_noiseState ^= m_noiseState >> 17;
  m_noiseState ^= m_noiseState << 5;
  const auto span = static_cast<std::uint32_t>(2 * m_noiseLevel + 1);
  return static_cast<std::int32_t>(m_noiseState % span) - m_noiseLevel;
}

void ToneSynth::Fill(std::span<std::int16_t> out, std::int32_t toneLevel) noexcept {
  const double amplitude = std::clamp(toneLevel, 0, 32767);
  for (std::int16_t& sample : out) {
    const auto tone =
        static_cast<std::int32_t>(std::lround(amplitude * m_sine[static_cast<std::size_t>(m_phase)]));
    m_phase = (m_phase + 1) % kTonePeriodSamples;
    sample = static_cast<std::int16_t>(std::clamp(tone + NextNoise(), -32768, 32767));
  }
}

}  // namespace simreceiver
