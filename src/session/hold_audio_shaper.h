// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a hold's audio lies in the capture's sample ring, worked out from its blocks and, behind
// a late receiver, from the tuning reports: what a hit's recording is made of.

#include <array>
#include <cstddef>
#include <cstdint>

#include "capture/block_record.h"
#include "recording/hit_audio_plan.h"

namespace velmora {

// Follows one hold at a time, block by block, on the window's thread. With a receiver delay D
// the audio of a tuning whose write returned at t is heard from t + D on: the held frequency's
// own audio before the hold began from its last tuning's t + D (the pre-roll reaches no
// further back), and when the search had stepped past it and went back, the receiver played
// other frequencies from the next tuning's t + D to the return's t + D, which is left out. The
// return is reported after the hold began: until then everything from the next tuning's audio
// on counts as going back.
class HoldAudioShaper {
 public:
  // D in ms; 0: every block's audio is the frequency tuned when it came.
  void SetDelayMs(std::int32_t delayMs) noexcept { m_delayNs = std::int64_t{delayMs > 0 ? delayMs : 0} * 1'000'000; }

  // Every tuning report, in the order the tunings were sent.
  void OnTuning(std::int32_t frequencyKHz, std::int64_t writeReturnedNs) noexcept;

  // A hold on `frequencyKHz` began with `block`, loud above `holdLevel`; returns its shape.
  const HitAudioShape& Begin(std::int32_t frequencyKHz, const BlockRecord& block, std::int32_t holdLevel) noexcept;
  // `block` kept the hold (loud or hang time): the hold now ends with it.
  const HitAudioShape& Extend(const BlockRecord& block) noexcept;
  const HitAudioShape& Shape() const noexcept { return m_shape; }

 private:
  std::uint64_t PositionHeard(std::int64_t writeReturnedNs) const noexcept;

  std::int64_t m_delayNs = 0;
  struct Tuning {
    std::int32_t frequencyKHz = 0;
    std::int64_t writeReturnedNs = 0;
  };
  // Enough for the longest delay at the fastest step rate (2 s at 40 steps a second).
  static constexpr std::size_t kHistory = 128;
  std::array<Tuning, kHistory> m_tunings{};
  std::uint64_t m_tuningCount = 0;  // ever reported; the newest is at (count - 1) % kHistory

  HitAudioShape m_shape;
  std::int32_t m_heldKHz = 0;
  bool m_awaitingReturn = false;   // the going-back range's end is not known yet
  std::uint64_t m_referencePosition = 0;  // the hold's first block: where times become positions
  std::int64_t m_referenceNs = 0;
};

}  // namespace velmora
