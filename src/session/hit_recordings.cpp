// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/hit_recordings.h"

#include <utility>

namespace velmora {

// Turns the begin, update and finish of a hold into jobs that drive a HitRecorder on the writer's
// thread. Each of those jobs holds shared pointers to the recorder and the ring, so both stay
// alive until it has run. m_open pairs a Begin with one Finish: a second Begin, or a Configure,
// first closes the open hit with m_lastShape. Results come back through links from m_replies.
HitRecordings::HitRecordings(FileWriter& writer, std::shared_ptr<const SampleRing> ring, std::ostream& messages)
    : m_writer(writer), m_ring(std::move(ring)), m_messages(messages) {}

// A recorder still holding a file is let go on the writer's thread, where discarding it may
// touch the disk.
HitRecordings::~HitRecordings() { Configure(RecordingSettings{}); }

void HitRecordings::Configure(const RecordingSettings& settings) {
  if (m_recorder) {
    // Must come before m_recorder is moved away, because Finish returns early without a recorder.
    if (m_open) Finish(m_lastShape);
    m_writer.Post([recorder = std::move(m_recorder)]() mutable { recorder.reset(); });
    m_recorder.reset();
  }
  if (!m_writable) {
    m_writable = true;  // a new folder has not failed yet
    if (m_writableChanged) m_writableChanged(true);
  }
  if (settings.dir.empty()) return;
  auto recorder = std::make_shared<HitRecorder>(*m_ring, settings, m_messages);
  // The recorder's address serves only as a key that OnWritableHeard compares, so the recorder's
  // callback holds no shared pointer to the recorder itself.
  recorder->SetWritableChanged([link = m_replies.Link(), this, key = recorder.get()](bool writable) {
    link->Post([this, key, writable] { OnWritableHeard(key, writable); });
  });
  m_recorder = std::move(recorder);
}

void HitRecordings::OnWritableHeard(const HitRecorder* recorder, bool writable) {
  if (recorder != m_recorder.get() || writable == m_writable) return;  // an old folder's news
  m_writable = writable;
  if (m_writableChanged) m_writableChanged(writable);
}

void HitRecordings::Begin(const HitRecordingRequest& request, const HitAudioShape& shape,
                          std::shared_ptr<HitRecordingSlot> slot) {
  if (!m_recorder) return;
  if (m_open) Finish(m_lastShape);
  m_open = true;
  m_slot = std::move(slot);
  m_lastShape = shape;
  // The ring is kept alive by the job as well: a stuck write may outlive the session.
  m_writer.Post([recorder = m_recorder, ring = m_ring, request, shape] { recorder->Begin(request, shape); });
}

void HitRecordings::Update(const HitAudioShape& shape) {
  if (!m_recorder || !m_open) return;
  m_lastShape = shape;
  m_writer.Post([recorder = m_recorder, ring = m_ring, shape] { recorder->Update(shape); });
}

void HitRecordings::Finish(const HitAudioShape& shape, std::function<void(const RecordingOutcome&)> done) {
  // With no hit open, `done` is dropped without being called.
  if (!m_recorder || !m_open) return;
  m_open = false;
  std::shared_ptr<HitRecordingSlot> slot = std::move(m_slot);
  m_slot.reset();
  std::function<void()> known;
  if (slot && m_known) known = [this, key = slot.get()] { m_known(key); };
  m_writer.Post([recorder = m_recorder, ring = m_ring, shape, link = m_replies.Link(), done = std::move(done),
                 slot = std::move(slot), known = std::move(known)] {
    const RecordingOutcome outcome = recorder->Finish(shape);
    // The slot is set before `known` is posted, so its value is there when m_known runs. A hit
    // that was not kept still sets it, with `cut` filled in and both paths left unset.
    if (slot) {
      HitRecordingSlot::Value value;
      value.cut = outcome.cut;
      if (outcome.kind == RecordingOutcome::Kind::Kept) {
        value.relativePath = outcome.relativePath;
        value.fullPath = recorder->Settings().dir + "/" + outcome.relativePath;
      }
      slot->Set(std::move(value));
    }
    if (done) link->Post([done, outcome] { done(outcome); });
    if (known) link->Post(known);
  });
}

}  // namespace velmora
