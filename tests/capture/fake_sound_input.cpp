// SPDX-License-Identifier: GPL-3.0-or-later
#include "fake_sound_input.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace velmora::test {

// Stands in for a recording device: starting a source lends its sink and report to the input, and
// the test's calls then push sound, server states and answers through them. One mutex guards these
// pointers and stays held during each call into the sink or report. Stopping a source therefore
// waits for a call under way, and none reaches that sink afterwards. A sink or report that called
// back into the input on the same thread would deadlock.
class FakeSoundInput::Source final : public CaptureSource {
 public:
  explicit Source(FakeSoundInput& input) : m_input(input) {}
  ~Source() override { Stop(); }

  bool Start(const CaptureFormat& format, int blockFrames, int deviceId, ChunkSink& sink,
             InputReport& report) override {
    // PlayBlock writes two bytes per frame, so other formats are refused before anything is
    // attached.
    if (format.bitsPerSample != 16 || format.channels != 1) return false;
    m_input.Attach(this, &sink, &report, deviceId, blockFrames);
    return true;
  }
  void Stop() noexcept override { m_input.Detach(this); }

 private:
  FakeSoundInput& m_input;
};

FakeSoundInput::FakeSoundInput() : m_block(static_cast<std::size_t>(kMaxBlockFrames) * 2) {}

CaptureSourceFactory FakeSoundInput::Factory() {
  return [this]() -> std::unique_ptr<CaptureSource> { return std::make_unique<Source>(*this); };
}

void FakeSoundInput::Attach(Source* source, ChunkSink* sink, InputReport* report, int deviceId,
                            int blockFrames) {
  const std::lock_guard<std::mutex> guard(m_mutex);
  // The upper bound keeps PlayBlock inside m_block, which has room for kMaxBlockFrames frames.
  m_blockFrames = std::clamp(blockFrames, 1, kMaxBlockFrames);
  m_recording = source;
  m_sink = sink;
  // With no report kept for the default input, AnswerChosenInput returns false for it.
  m_report = deviceId == kDefaultInputDevice ? nullptr : report;
  m_deviceId = deviceId;
  ++m_starts;
}

void FakeSoundInput::Detach(const Source* source) {
  const std::lock_guard<std::mutex> guard(m_mutex);
  if (m_recording != source) return;  // already taken over, or never started
  m_recording = nullptr;
  m_sink = nullptr;
  m_report = nullptr;
}

bool FakeSoundInput::ReportServerState(bool reachable) {
  const std::lock_guard<std::mutex> guard(m_mutex);
  if (m_sink == nullptr) return false;
  m_sink->OnServerState(reachable);
  return true;
}

bool FakeSoundInput::ReportRecordingReady() {
  const std::lock_guard<std::mutex> guard(m_mutex);
  if (m_sink == nullptr) return false;
  m_sink->OnRecordingReady();
  return true;
}

bool FakeSoundInput::PlayBlock(std::int32_t peak) {
  const std::lock_guard<std::mutex> guard(m_mutex);
  if (m_sink == nullptr) return false;
  // Half the peak, alternating in sign, with one sample at minus the peak: -32768 is the only
  // way to reach a peak of 32768.
  const auto half = static_cast<std::int16_t>(peak / 2);
  for (int frame = 0; frame < m_blockFrames; ++frame) {
    std::int16_t sample = frame % 2 == 0 ? half : static_cast<std::int16_t>(-half);
    // A block of one frame still carries the peak, as 0 / 3 picks frame 0.
    if (frame == m_blockFrames / 3) sample = static_cast<std::int16_t>(-peak);
    std::memcpy(m_block.data() + static_cast<std::size_t>(frame) * 2, &sample, 2);
  }
  const std::size_t bytes = static_cast<std::size_t>(m_blockFrames) * 2;
  // An odd split: the cutter joins a sample cut in two.
  const std::size_t first = bytes / 2 + 1;
  // Played now: the block ends at this moment on the monotonic clock.
  const auto endNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch()).count();
  // Mono 16-bit sound at 48000 Hz is 96000 bytes a second. For 4800 frames the chunks are 4801 and
  // 4799 bytes, so the first ends about 49.99 ms before the second.
  const auto firstEndNs = endNs - static_cast<std::int64_t>(bytes - first) * 1'000'000'000 / 96000;
  m_sink->OnChunk(m_block.data(), first, firstEndNs);
  m_sink->OnChunk(m_block.data() + first, bytes - first, endNs);
  return true;
}

bool FakeSoundInput::AnswerChosenInput(const std::optional<std::string>& description) {
  const std::lock_guard<std::mutex> guard(m_mutex);
  if (m_report == nullptr) return false;
  if (description) {
    m_report->OnInputFound(description->c_str());
  } else {
    m_report->OnInputMissing();
  }
  // One answer per start: another returns false until a source starts on a numbered input again.
  m_report = nullptr;
  return true;
}

bool FakeSoundInput::Recording() const {
  const std::lock_guard<std::mutex> guard(m_mutex);
  return m_sink != nullptr;
}

int FakeSoundInput::Starts() const {
  const std::lock_guard<std::mutex> guard(m_mutex);
  return m_starts;
}

int FakeSoundInput::LastDeviceId() const {
  const std::lock_guard<std::mutex> guard(m_mutex);
  // Stopping leaves this number in place; before the first start it is kDefaultInputDevice.
  return m_deviceId;
}

}  // namespace velmora::test
