// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Records hits: each hit's audio, taken from the sample ring by position, into a file of its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hits/hit.h"
#include "recording/hit_audio_plan.h"
#include "recording/recording_file.h"
#include "recording/recording_name.h"
#include "samples/sample_ring.h"

namespace velmora {

inline constexpr std::int32_t kDefaultRecordPreRollMs = 300;
inline constexpr std::int32_t kMaxRecordPreRollMs = 2000;
inline constexpr std::int32_t kDefaultRecordMinMs = 1000;
inline constexpr std::int32_t kMaxRecordMinMs = 60000;

struct RecordingSettings {
  std::string dir;                                  // the recordings' folder
  RecordingFormat format = RecordingFormat::Flac;
  std::int32_t preRollMs = kDefaultRecordPreRollMs;  // 0..kMaxRecordPreRollMs, clamped
  std::int32_t minMs = kDefaultRecordMinMs;          // 0..kMaxRecordMinMs, clamped
};

// Who the hit's file is for.
struct HitRecordingRequest {
  LocalTimestamp began;      // the hit's start: the file's name and DATE
  std::int32_t frequencyKHz = 0;
  std::string channelName;   // UTF-8; "" when the frequency has none
};

struct RecordingOutcome {
  enum class Kind {
    Kept,         // the file is complete under `relativePath`
    TooShort,     // the hold was shorter than the minimum: no file
    NotWritable,  // the folder or file could not be written: no file
    Lost,         // cut before any of its audio was written: no file
  };
  Kind kind = Kind::NotWritable;
  std::string relativePath;  // "2026-12-18/201503_146520kHz.flac" when kept
  bool cut = false;          // the recording fell behind the ring: audio is missing
};

// Copies one hit at a time from `ring` into a RecordingFile while the hold goes on, so that the
// ring only has to hold what the writer may lag behind, and keeps or drops the file when the
// hold ends. Audio the ring lost before it was copied cuts the file there, and the file and
// the outcome say so; audio lost before anything was written only moves the file's start.
//
// A folder that cannot be written is said once on `messages` (one line starting "velmora:
// recordings not writable") each time it goes from writable to not writable; the hit is lost
// and the next one tries again.
//
// Blocks on the disk: runs on a worker thread (the one that writes the hits file), never on
// the window's thread; one thread at a time. The ring may be written meanwhile. `ring` and
// `messages` must outlive it.
class HitRecorder {
 public:
  HitRecorder(const SampleRing& ring, RecordingSettings settings, std::ostream& messages);
  ~HitRecorder();

  // A hold began: opens its file and copies what the ring holds of its audio so far. A hit
  // still open is finished first, where it was last known to end. `shape.end` is the end of the newest block that kept it.
  void Begin(const HitRecordingRequest& request, const HitAudioShape& shape);
  // The hold went on to `shape.end`: copies what the ring holds of it. A shape may only grow
  // at its end: a going-back range must be known before `end` passes its start.
  void Update(const HitAudioShape& shape);
  // The hold ended at `shape.end`: copies the rest and keeps the file if the hit is long
  // enough. With no hit open, NotWritable.
  RecordingOutcome Finish(const HitAudioShape& shape);

  // A hit began and has not been finished.
  bool Recording() const noexcept { return m_open; }
  // Whether the last file could be made and kept (true before any).
  bool Writable() const noexcept { return m_writable; }
  void SetWritableChanged(std::function<void(bool writable)> changed) { m_writableChanged = std::move(changed); }
  const RecordingSettings& Settings() const noexcept { return m_settings; }

 private:
  HitAudioPlan Plan(const HitAudioShape& shape) const noexcept;
  void Copy(const HitAudioPlan& plan);
  void SetWritable(bool writable, const std::string& reason);

  const SampleRing& m_ring;
  RecordingSettings m_settings;
  std::ostream& m_messages;
  std::vector<std::int16_t> m_buffer;

  bool m_open = false;  // a hit is open (its file may have failed)
  std::unique_ptr<RecordingFile> m_file;
  HitRecordingRequest m_request;
  HitAudioShape m_shape;  // as last told
  RecordingNotes m_notes;
  std::uint64_t m_next = 0;  // the next position to copy
  bool m_ended = false;      // cut: nothing more goes into this file

  bool m_writable = true;
  std::function<void(bool)> m_writableChanged;
};

}  // namespace velmora
