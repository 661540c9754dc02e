// SPDX-License-Identifier: GPL-3.0-or-later
// Starting and stopping the capture: the record, the block cutter and the sound system's side.

#include "capture/capture.h"

#include <mutex>

#include "capture/block_cutter.h"
#include "capture/capture_callback.h"
#include "capture/capture_source.h"

namespace velmora {

// The open input: the source delivers the stream to the cutter, which measures every block.
class CaptureEngine {
 public:
  CaptureEngine(CaptureState& capture, std::unique_ptr<CaptureSource> captureSource)
      : cutter(capture, static_cast<std::size_t>(capture.bufferBytes)), source(std::move(captureSource)) {}
  ~CaptureEngine() { source->Stop(); }  // the source feeds the cutter, so it stops first

  CaptureEngine(const CaptureEngine&) = delete;
  CaptureEngine& operator=(const CaptureEngine&) = delete;

  BlockCutter cutter;
  std::unique_ptr<CaptureSource> source;
};

CaptureFormat MakeCaptureFormat() noexcept { return CaptureFormat{}; }

CaptureState::CaptureState() = default;

CaptureState::~CaptureState() { StopCapture(*this); }

int StartCapture(const CaptureFormat& format, LevelNotifyTarget target, CaptureState& capture,
                 int deviceId, std::unique_ptr<CaptureSource> source) {
  if (capture.state.load() == 0 || !source) return 0;
  capture.state = 0;
  capture.format = format;
  {
    const std::lock_guard<std::mutex> guard(g_captureLock);
    g_notifyWindow = target;
    g_notifyCommand = kLevelNotifyCommand;
  }
  capture.frameBytes = format.channels * (format.bitsPerSample / 8);
  capture.bufferBytes = capture.frameBytes * kBlockFrames;
  if (capture.bufferBytes <= 0) return 0;

  // Cleared before the source runs: its first block must be measured.
  capture.stopping = 0;
  auto engine = std::make_unique<CaptureEngine>(capture, std::move(source));
  if (!engine->source->Start(format, deviceId, engine->cutter)) return 0;
  capture.engine = std::move(engine);
  return 1;
}

void StopCapture(CaptureState& capture) {
  if (capture.state.load() != 0) return;
  if (!capture.engine) {
    capture.state = 2;
    return;
  }
  // Blocks that finish from now on are not measured. Passing the lock waits for a block that
  // is being measured; after it, nothing is posted any more.
  capture.stopping = 1;
  { const std::lock_guard<std::mutex> guard(g_captureLock); }
  capture.engine.reset();
  capture.state = 2;
}

}  // namespace velmora
