// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound input for tests: a capture records from it through the real block cutter and level
// callback, and the test plays blocks of the peaks it chooses, with no sound server at all.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_source.h"

namespace velmora::test {

class FakeSoundInput {
 public:
  FakeSoundInput();
  FakeSoundInput(const FakeSoundInput&) = delete;
  FakeSoundInput& operator=(const FakeSoundInput&) = delete;

  // Makes sources that record from this input. The input must outlive every source it made.
  // A source started later takes the input over from one still recording.
  CaptureSourceFactory Factory();

  // Plays one block (of the length the recording source was started with) whose peak is
  // `peak` (0..32768) to the recording
  // source's sink, on the calling thread and in two uneven chunks, so it is cut, measured and
  // posted exactly like recorded sound. Returns false, playing nothing, when no source records.
  // Any one thread at a time; safe against the source being stopped on another thread.
  bool PlayBlock(std::int32_t peak);

  // Tells the recording source's capture, on the calling thread, what the numbered input it
  // was started on turned out to be: its description, or nothing when there is no such input.
  // Sources started on the default input, and sources already answered, are told nothing:
  // returns false then, and when no source records.
  bool AnswerChosenInput(const std::optional<std::string>& description);

  // Tells the recording source's capture, on the calling thread, that the sound server has
  // been reached or lost (until then the fake says nothing of it). False when no source
  // records.
  bool ReportServerState(bool reachable);

  // Tells the recording source's capture, on the calling thread, that the server has set the
  // recording going (until then the fake says nothing of it). False when no source records.
  bool ReportRecordingReady();

  bool Recording() const;
  int Starts() const;            // sources started so far
  int LastDeviceId() const;      // the input number the latest start asked for

 private:
  class Source;

  void Attach(Source* source, ChunkSink* sink, InputReport* report, int deviceId, int blockFrames);
  void Detach(const Source* source);

  mutable std::mutex m_mutex;
  const Source* m_recording = nullptr;
  ChunkSink* m_sink = nullptr;
  InputReport* m_report = nullptr;  // until answered
  int m_starts = 0;
  int m_deviceId = kDefaultInputDevice;
  int m_blockFrames = kBlockFrames;   // of the recording source's blocks
  std::vector<std::uint8_t> m_block;  // room for the longest block, made once
};

}  // namespace velmora::test
