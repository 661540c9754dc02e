// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What happens to every finished block: measure it, publish its peak, tell the window.
//
// These are process-wide, as the window has one capture: a second capture opened at the same
// time would take over the notification target.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "capture/capture.h"

namespace velmora {

// Serialises the measurement of a block against StopCapture: once StopCapture has set
// `stopping` and passed this lock, no block is being measured and none will be notified.
extern std::mutex g_captureLock;

// Who is told of new levels, and with which command; set by StartCapture under g_captureLock
// and read by CaptureCallback under it.
extern LevelNotifyTarget g_notifyWindow;
extern int g_notifyCommand;

// Runs on the audio thread for each finished block of `recordedBytes` bytes at `block`, whose
// first sample was recorded at `firstSampleNs` (0 when unknown) and lies at `firstSample` in
// capture.samples. Unless capture.stopping is
// set (checked before and again under g_captureLock): computes the block's peak and the peaks
// of its 5 ms slices (as many as it holds whole, at least 1, at most kMaxSlicesPerBlock; the
// last takes any rest) in one pass, publishes the block's record (the next sequence number) in
// capture.blocks, stores the peak whole in capture.peak and posts g_notifyCommand to
// g_notifyWindow, all under g_captureLock. A block with no bytes, or a null block, posts
// nothing. Never allocates; waits only for g_captureLock.
void CaptureCallback(CaptureState& capture, const std::uint8_t* block, std::size_t recordedBytes,
                     std::int64_t firstSampleNs, std::uint64_t firstSample) noexcept;

}  // namespace velmora
