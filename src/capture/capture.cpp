// SPDX-License-Identifier: GPL-3.0-or-later
// Starting and stopping the capture: the record, the block cutter and the sound system's side.

#include "capture/capture.h"

#include <mutex>

#include "capture/block_cutter.h"
#include "capture/capture_callback.h"
#include "capture/capture_source.h"

namespace velmora {

namespace {

// Stores what the chosen input turned out to be and posts the notice, unless a stop has begun:
// like a level, nothing is told once StopCapture has passed g_captureLock. Only the first
// answer of a capture counts.
void AnswerChosenInput(CaptureState& capture, InputNoticeTarget notice, ChosenInputAnswer answer,
                       const char* description) noexcept {
  if (capture.stopping.load() != 0) return;
  const std::lock_guard<std::mutex> guard(g_captureLock);
  if (capture.stopping.load() != 0) return;
  {
    const std::lock_guard<std::mutex> record(capture.chosenInputLock);
    if (capture.chosenInput.answer != ChosenInputAnswer::kPending) return;
    capture.chosenInput.answer = answer;
    capture.chosenInput.description = description != nullptr ? description : "";
  }
  if (notice.post != nullptr) notice.post(notice.context);
}

}  // namespace

// The open input: the source delivers the stream to the cutter, which measures every block,
// and tells the engine which input it found.
class CaptureEngine final : public InputReport {
 public:
  CaptureEngine(CaptureState& capture, std::unique_ptr<CaptureSource> captureSource,
                InputNoticeTarget inputNotice)
      : cutter(capture, static_cast<std::size_t>(capture.bufferBytes)),
        source(std::move(captureSource)),
        m_capture(capture),
        m_inputNotice(inputNotice) {}
  ~CaptureEngine() override { source->Stop(); }  // the source feeds the cutter, so it stops first

  CaptureEngine(const CaptureEngine&) = delete;
  CaptureEngine& operator=(const CaptureEngine&) = delete;

  void OnInputFound(const char* description) noexcept override {
    AnswerChosenInput(m_capture, m_inputNotice, ChosenInputAnswer::kFound, description);
  }
  void OnInputMissing() noexcept override {
    AnswerChosenInput(m_capture, m_inputNotice, ChosenInputAnswer::kMissing, nullptr);
  }

  BlockCutter cutter;
  std::unique_ptr<CaptureSource> source;

 private:
  CaptureState& m_capture;
  InputNoticeTarget m_inputNotice;
};

CaptureFormat MakeCaptureFormat() noexcept { return CaptureFormat{}; }

int CaptureBlockFrames(int frames) noexcept {
  return frames == kHalfBlockFrames || frames == kQuarterBlockFrames ? frames : kBlockFrames;
}

CaptureState::CaptureState()
    : samples(std::make_shared<SampleRing>(static_cast<std::size_t>(kSampleRingMs * kCaptureRateHz / 1000))) {}

CaptureState::~CaptureState() { StopCapture(*this); }

int StartCapture(const CaptureFormat& format, LevelNotifyTarget target, CaptureState& capture,
                 int deviceId, std::unique_ptr<CaptureSource> source,
                 InputNoticeTarget inputNotice, int blockFrames) {
  if (capture.state.load() == kCaptureOpen) return 0;
  {
    const std::lock_guard<std::mutex> record(capture.chosenInputLock);
    capture.chosenInput = ChosenInput{};
  }
  // Cleared before the source runs: its first block must be measured, its answer told.
  capture.stopping = 0;
  const auto fail = [&] {
    if (deviceId != kDefaultInputDevice) {
      AnswerChosenInput(capture, inputNotice, ChosenInputAnswer::kMissing, nullptr);
    }
    return 0;
  };
  if (!source) return fail();
  capture.state = kCaptureOpen;
  capture.format = format;
  {
    const std::lock_guard<std::mutex> guard(g_captureLock);
    g_notifyWindow = target;
    g_notifyCommand = kLevelNotifyCommand;
  }
  capture.frameBytes = format.channels * (format.bitsPerSample / 8);
  blockFrames = CaptureBlockFrames(blockFrames);
  capture.bufferBytes = capture.frameBytes * blockFrames;
  if (capture.bufferBytes <= 0) return fail();

  capture.server = kServerUnknown;
  capture.recordingSinceNs = 0;
  auto engine = std::make_unique<CaptureEngine>(capture, std::move(source), inputNotice);
  engine->source->Listen(capture.listen);
  if (!engine->source->Start(format, blockFrames, deviceId, engine->cutter, *engine)) {
    capture.server = kServerUnreachable;
    return fail();
  }
  capture.engine = std::move(engine);
  return 1;
}

ChosenInput ReadChosenInput(CaptureState& capture) {
  const std::lock_guard<std::mutex> record(capture.chosenInputLock);
  return capture.chosenInput;
}

void ListenThrough(CaptureState& capture, const ListenRequest& request) {
  capture.listen = request;
  if (capture.engine) capture.engine->source->Listen(request);
}

ListenStanding ReadListening(const CaptureState& capture) {
  if (!capture.engine) return {};
  return capture.engine->source->Listening();
}

void StopCapture(CaptureState& capture) {
  if (capture.state.load() != kCaptureOpen) return;
  if (!capture.engine) {
    capture.state = kCaptureClosed;
    return;
  }
  // Blocks that finish from now on are not measured. Passing the lock waits for a block that
  // is being measured; after it, nothing is posted any more.
  capture.stopping = 1;
  { const std::lock_guard<std::mutex> guard(g_captureLock); }
  capture.engine.reset();
  capture.state = kCaptureClosed;
}

}  // namespace velmora
