// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The recordings of hits as the session drives them: each hold's audio goes to a HitRecorder
// (recording/hit_recorder.h) that lives on the file writer's thread, the hits file's, so the
// window's thread never touches a recording. Off while no folder is set.

#include <functional>
#include <memory>
#include <ostream>

#include "hits/hit.h"
#include "hits/reply_target.h"
#include "recording/hit_recorder.h"
#include "samples/sample_ring.h"
#include "writer/file_writer.h"

namespace velmora {

// Made, used and destroyed on the window's thread; every call only queues a job on `writer`
// and returns. `writer` and `messages` must outlive it (the writer is stopped first); the ring
// is shared with the jobs, which may outlive the session when a write is stuck.
class HitRecordings {
 public:
  HitRecordings(FileWriter& writer, std::shared_ptr<const SampleRing> ring, std::ostream& messages);
  ~HitRecordings();

  // Records with `settings` from the next hit on (an empty folder: records nothing); a hit
  // being recorded is finished first with the settings it began with.
  void Configure(const RecordingSettings& settings);
  bool Active() const noexcept { return m_recorder != nullptr; }
  // The settings recorded with; only while active.
  const RecordingSettings& Settings() const noexcept { return m_recorder->Settings(); }

  // A hold began, went on, ended. Nothing while not active; Update and Finish nothing without
  // a Begin. `done` hears how the hit's file came out, on this thread (dropped once this is
  // gone).
  // `slot`, when given, is told the hit's outcome on the writer's thread, and then the window's
  // thread hears SetKnown's function with it, however the hit finishes.
  void Begin(const HitRecordingRequest& request, const HitAudioShape& shape,
             std::shared_ptr<HitRecordingSlot> slot = nullptr);
  void Update(const HitAudioShape& shape);
  void Finish(const HitAudioShape& shape, std::function<void(const RecordingOutcome&)> done = nullptr);
  void SetKnown(std::function<void(const HitRecordingSlot*)> known) { m_known = std::move(known); }

  // Whether the folder could be written the last time a hit was recorded (true before any and
  // while off); `changed` hears each change on this thread.
  bool Writable() const noexcept { return m_writable; }
  void SetWritableChanged(std::function<void(bool)> changed) { m_writableChanged = std::move(changed); }

 private:
  void OnWritableHeard(const HitRecorder* recorder, bool writable);

  FileWriter& m_writer;
  std::shared_ptr<const SampleRing> m_ring;
  std::ostream& m_messages;
  std::shared_ptr<HitRecorder> m_recorder;
  bool m_open = false;  // a hit was begun on m_recorder and not finished
  HitAudioShape m_lastShape;
  std::shared_ptr<HitRecordingSlot> m_slot;  // of the hit begun
  bool m_writable = true;
  std::function<void(bool)> m_writableChanged;
  std::function<void(const HitRecordingSlot*)> m_known;
  ReplyTarget m_replies;  // last: calls still on their way are dropped first
};

}  // namespace velmora
