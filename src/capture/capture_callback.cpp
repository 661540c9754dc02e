// SPDX-License-Identifier: GPL-3.0-or-later

#include "capture/capture_callback.h"

#include <algorithm>

#include "capture/block_peak.h"

namespace velmora {

std::mutex g_captureLock;
LevelNotifyTarget g_notifyWindow;
int g_notifyCommand = kLevelNotifyCommand;

void CaptureCallback(CaptureState& capture, const std::uint8_t* block, std::size_t recordedBytes,
                     std::int64_t firstSampleNs, std::uint64_t firstSample) noexcept {
  // Checked without the lock so that blocks still arriving during a stop never queue on it.
  if (capture.stopping.load() != 0) return;
  const std::lock_guard<std::mutex> guard(g_captureLock);
  // Checked again: a stop may have begun while this block waited for the lock, and nothing may
  // be posted once StopCapture has passed the lock.
  if (capture.stopping.load() != 0) return;
  if (block == nullptr || recordedBytes == 0) return;
  BlockRecord record;
  record.sequence = capture.blocks.NewestSequence() + 1;
  record.firstSampleNs = firstSampleNs;
  record.firstSample = firstSample;
  // The capture format is fixed at 16-bit mono, so a 5 ms slice is always this many bytes.
  constexpr std::size_t kSliceBytes = kSliceFrames * 2;
  const std::size_t slices =
      std::clamp<std::size_t>(recordedBytes / kSliceBytes, 1, record.slicePeaks.size());
  record.sliceCount = static_cast<std::int32_t>(slices);
  record.peak = BlockSlicePeaks(block, recordedBytes, record.slicePeaks.data(), slices);
  capture.blocks.Publish(record);
  capture.peak.store(record.peak);
  if (g_notifyWindow.post != nullptr) g_notifyWindow.post(g_notifyWindow.context, g_notifyCommand);
}

}  // namespace velmora
