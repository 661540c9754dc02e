// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/hit_recorder.h"

#include "terminal/terminal_text.h"

#include <algorithm>

namespace velmora {

namespace {
// One block of the longest step time at a time: small copies keep the ring's readers quick.
constexpr std::size_t kCopyFrames = 4800;
}  // namespace

HitRecorder::HitRecorder(const SampleRing& ring, RecordingSettings settings, std::ostream& messages)
    : m_ring(ring), m_settings(std::move(settings)), m_messages(messages), m_buffer(kCopyFrames) {
  m_settings.preRollMs = std::clamp(m_settings.preRollMs, 0, kMaxRecordPreRollMs);
  m_settings.minMs = std::clamp(m_settings.minMs, 0, kMaxRecordMinMs);
}

HitRecorder::~HitRecorder() = default;  // an open file is discarded with it

HitAudioPlan HitRecorder::Plan(const HitAudioShape& shape) const noexcept {
  return PlanHitAudio(shape, static_cast<std::uint64_t>(m_settings.preRollMs * kFramesPerMs),
                      static_cast<std::uint64_t>(m_settings.minMs * kFramesPerMs));
}

void HitRecorder::Begin(const HitRecordingRequest& request, const HitAudioShape& shape) {
  if (m_open) Finish(m_shape);
  m_open = true;
  m_shape = shape;
  m_request = request;
  m_ended = false;
  const HitAudioPlan plan = Plan(shape);
  m_notes = RecordingNotes{false, plan.preRollTrimmed, plan.goingBackLeftOut};
  m_next = plan.partCount > 0 ? plan.parts[0].begin : shape.firstLoud;

  std::string error;
  m_file = RecordingFile::Create(
      m_settings.dir, RecordingDayFolder(request.began),
      RecordingBaseName(request.began, request.frequencyKHz, request.channelName), m_settings.format,
      MakeRecordingTags(request.began, request.frequencyKHz, request.channelName, m_notes), error);
  if (!m_file) {
    SetWritable(false, error);
    return;
  }
  Copy(plan);
}

void HitRecorder::Update(const HitAudioShape& shape) {
  if (!m_open) return;
  m_shape = shape;
  if (m_file) Copy(Plan(shape));
}

void HitRecorder::Copy(const HitAudioPlan& plan) {
  for (std::size_t i = 0; i < plan.partCount && !m_ended; ++i) {
    const SampleRange& part = plan.parts[i];
    m_next = std::max(m_next, part.begin);
    while (m_next < part.end) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(part.end - m_next, kCopyFrames));
      const SampleRing::ReadResult read = m_ring.Read(m_next, m_buffer.data(), want);
      if (read.overrun) {
        m_notes.cut = true;
        if (m_file->FramesWritten() > 0) {
          m_ended = true;  // the file ends where its audio was lost
          return;
        }
        // Nothing written yet: the file starts with the oldest audio still there, a little
        // later than that so the writer does not take it away again at once.
        m_next = std::max(m_next, read.oldest + kCopyFrames);
        continue;
      }
      if (read.copied == 0) return;  // not recorded yet
      if (!m_file->Write(m_buffer.data(), read.copied)) {
        m_ended = true;  // the file is no good; Finish says why
        return;
      }
      m_next += read.copied;
    }
  }
}

RecordingOutcome HitRecorder::Finish(const HitAudioShape& shape) {
  RecordingOutcome outcome;
  if (!m_open) return outcome;
  m_open = false;
  if (!m_file) return outcome;  // could not be made; said at Begin
  const HitAudioPlan plan = Plan(shape);
  m_notes.preRollTrimmed = plan.preRollTrimmed;
  m_notes.goingBackLeftOut = plan.goingBackLeftOut;
  Copy(plan);
  const std::unique_ptr<RecordingFile> file = std::move(m_file);
  // The hold's end is judged on blocks already recorded; audio short of it was lost.
  if (!m_ended && m_next < plan.End()) m_notes.cut = true;
  outcome.cut = m_notes.cut;

  if (!plan.longEnough) {
    file->Discard();
    outcome.kind = RecordingOutcome::Kind::TooShort;
    return outcome;
  }
  if (file->FramesWritten() == 0 && file->Error().empty()) {
    file->Discard();
    outcome.kind = RecordingOutcome::Kind::Lost;
    return outcome;
  }
  const RecordingTags tags =
      MakeRecordingTags(m_request.began, m_request.frequencyKHz, m_request.channelName, m_notes);
  if (!file->Finish(tags)) {
    SetWritable(false, file->Error());
    return outcome;
  }
  SetWritable(true, std::string());
  outcome.kind = RecordingOutcome::Kind::Kept;
  outcome.relativePath = file->RelativePath();
  return outcome;
}

void HitRecorder::SetWritable(bool writable, const std::string& reason) {
  if (m_writable && !writable) {
    // The folder comes from the settings file or the command line: escaped for the terminal.
    m_messages << "velmora: recordings not writable: " << TerminalSafeText(reason) << "\n";
    m_messages.flush();
  }
  const bool changed = writable != m_writable;
  m_writable = writable;
  if (changed && m_writableChanged) m_writableChanged(writable);
}

}  // namespace velmora
