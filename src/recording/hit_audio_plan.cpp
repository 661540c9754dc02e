// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/hit_audio_plan.h"

#include <algorithm>

#include "samples/sample_ring.h"

namespace velmora {

// Works out which sample positions go into a hit's file, and which position was being recorded at
// a given time. PlanHitAudio sets the start and end first, then fills one part or two, and Frames
// and End read those parts back.
std::uint64_t HitAudioPlan::Frames() const noexcept {
  std::uint64_t frames = 0;
  for (std::size_t i = 0; i < partCount; ++i) frames += parts[i].Frames();
  return frames;
}

std::uint64_t HitAudioPlan::End() const noexcept {
  return partCount == 0 ? 0 : parts[partCount - 1].end;
}

HitAudioPlan PlanHitAudio(const HitAudioShape& shape, std::uint64_t preRollFrames,
                          std::uint64_t minFrames) noexcept {
  HitAudioPlan plan;
  const std::uint64_t end = std::max(shape.end, shape.firstLoud);
  // Clamped so that the subtraction below cannot wrap. The length is measured from the hold's
  // first block, so pre-roll does not help a short hold reach the minimum.
  const std::uint64_t holdBegin = std::min(shape.holdBegin, end);
  plan.longEnough = end - holdBegin >= minFrames;

  // Positions are unsigned: a hit at 10000 with 14400 frames of pre-roll starts at 0 instead of
  // wrapping.
  std::uint64_t begin = shape.firstLoud >= preRollFrames ? shape.firstLoud - preRollFrames : 0;
  if (shape.ownAudioFrom && *shape.ownAudioFrom > begin) {
    // An onset put down to a tuning whose audio was due just after it: the loud audio itself
    // is kept, only the pre-roll goes.
    begin = std::min(*shape.ownAudioFrom, shape.firstLoud);
    plan.preRollTrimmed = true;
  }

  const auto add = [&plan](std::uint64_t from, std::uint64_t to) {
    if (to > from) plan.parts[plan.partCount++] = SampleRange{from, to};
  };
  if (shape.goingBack) {
    const std::uint64_t leftFrom = std::clamp(shape.goingBack->begin, shape.firstLoud, end);
    // With loud audio from 1000, an end at 9000 and a range of 500 to 3000, the parts are begin to
    // 1000 and 3000 to 9000.
    const std::uint64_t leftTo = std::clamp(shape.goingBack->end, leftFrom, end);
    if (leftTo > leftFrom) {
      add(begin, leftFrom);
      add(leftTo, end);
      plan.goingBackLeftOut = true;
      return plan;
    }
  }
  add(begin, end);
  return plan;
}

std::uint64_t PositionAtTime(std::int64_t timeNs, std::uint64_t referencePosition,
                             std::int64_t referenceNs) noexcept {
  const std::int64_t deltaNs = timeNs - referenceNs;
  // Rounded down for either sign: the sample being recorded at timeNs.
  std::int64_t deltaFrames = deltaNs * kFramesPerMs / 1'000'000;
  // Division truncates towards zero, so one nanosecond before the reference gives 0 frames and is
  // corrected to -1.
  if (deltaFrames * 1'000'000 > deltaNs * kFramesPerMs) --deltaFrames;
  if (deltaFrames < 0 && static_cast<std::uint64_t>(-deltaFrames) > referencePosition) return 0;
  return deltaFrames < 0 ? referencePosition - static_cast<std::uint64_t>(-deltaFrames)
                         : referencePosition + static_cast<std::uint64_t>(deltaFrames);
}

}  // namespace velmora
