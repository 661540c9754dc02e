// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/status_trouble.h"

namespace velmora {

// Boils what is known about sound, receiver, channel list and files down to the one trouble the
// status line shows. Tuning and look reports enter through OnReport and OnTuningOverdue, and
// Trouble() reduces the state they leave to a single value. FirstTrouble ranks a receiver trouble
// against the other conditions, and StatusLineText puts the words for the result behind the
// sound-input text. Only ReceiverTroubleState remembers anything between calls; the free functions
// depend on their arguments alone.
QString StatusTroubleText(StatusTrouble trouble) {
  switch (trouble) {
    case StatusTrouble::None: return QString();
    case StatusTrouble::SoundServer: return QStringLiteral("sound server not reachable");
    case StatusTrouble::NoAudio: return QStringLiteral("no audio from the input");
    case StatusTrouble::ReceiverPermission:
      return QStringLiteral("no permission for the receiver (udev rule, see README)");
    case StatusTrouble::NoReceiver: return QStringLiteral("no receiver");
    case StatusTrouble::NotAnswering: return QStringLiteral("receiver not answering");
    case StatusTrouble::ReceiverError: return QStringLiteral("receiver error");
    case StatusTrouble::OutOfRange: return QStringLiteral("frequency outside the receiver's range");
    case StatusTrouble::ChannelList: return QStringLiteral("channel list not read");
    case StatusTrouble::NoChannelEnabled: return QStringLiteral("no channel of the list is enabled");
    case StatusTrouble::HitsFile: return QStringLiteral("hits file not writable");
    case StatusTrouble::Recordings: return QStringLiteral("recordings not writable");
    case StatusTrouble::ListenLoop: return QStringLiteral("not listening: the output plays into the input");
    case StatusTrouble::CannotListen: return QStringLiteral("cannot play to the output");
    case StatusTrouble::KeptHits: return QStringLiteral("kept hits not writable");
  }
  // Reached only by a value that is no enumerator. Without a default label, a compiler that checks
  // switches can warn when a new trouble has no words here.
  return QString();
}

StatusTrouble ReceiverTroubleOf(TuningOutcome outcome) {
  switch (outcome) {
    case TuningOutcome::Tuned:
    case TuningOutcome::Found: return StatusTrouble::None;
    case TuningOutcome::NoReceiver: return StatusTrouble::NoReceiver;
    case TuningOutcome::NoPermission: return StatusTrouble::ReceiverPermission;
    case TuningOutcome::NoReply: return StatusTrouble::NotAnswering;
    case TuningOutcome::CouldNotOpen:
    case TuningOutcome::WriteFailed: return StatusTrouble::ReceiverError;
  }
  // An outcome not listed above counts as an error, so it is shown and not taken for a working
  // receiver.
  return StatusTrouble::ReceiverError;
}

void ReceiverTroubleState::OnReport(const TuningReport& report) {
  // A look says nothing about the tuning still waiting to be sent, so it leaves the overdue mark
  // standing.
  if (!report.look) m_overdue = false;
  if (report.outcome == TuningOutcome::NoReply) {
    // The receiver is there and took the report; whether that is trouble depends on the row.
    if (m_unanswered < kUnansweredTuningsForTrouble) ++m_unanswered;
    // Replaces any earlier error, and keeps NotAnswering out of this field: Trouble() derives that
    // from the count. Two misses in a row still give None, the third gives NotAnswering.
    m_lastOutcome = StatusTrouble::None;
    return;
  }
  m_lastOutcome = ReceiverTroubleOf(report.outcome);
  // Misses on both sides of a successful look add up: two, then Found, then one more make three.
  if (report.outcome != TuningOutcome::Found) m_unanswered = 0;
}

void ReceiverTroubleState::OnTuningOverdue() { m_overdue = true; }

StatusTrouble ReceiverTroubleState::Trouble() const {
  if (!m_overdue) {
    // After three misses a look that finds the receiver sets the outcome to None but keeps the
    // count, so the trouble stays until a tuning is answered or fails otherwise.
    if (m_lastOutcome == StatusTrouble::None && m_unanswered >= kUnansweredTuningsForTrouble)
      return StatusTrouble::NotAnswering;
    return m_lastOutcome;
  }
  // Only the two that say the receiver cannot be used at all go before not answering.
  if (m_lastOutcome == StatusTrouble::ReceiverPermission || m_lastOutcome == StatusTrouble::NoReceiver)
    return m_lastOutcome;
  // An overdue tuning shows at once, without three misses, and also hides a ReceiverError.
  return StatusTrouble::NotAnswering;
}

// The parameters are not in the order of rank, and several are neighbouring bools, so swapped
// arguments would compile unnoticed.
StatusTrouble FirstTrouble(SoundTrouble sound, bool inputNotFound, StatusTrouble receiver,
                           bool hitsFileWritable, bool frequencyInRange, StatusTrouble channelList,
                           StatusTrouble listen, bool keptHitsWritable, bool recordingsWritable) {
  if (!inputNotFound) {
    if (sound == SoundTrouble::ServerUnreachable) return StatusTrouble::SoundServer;
    if (sound == SoundTrouble::NoAudio) return StatusTrouble::NoAudio;
  }
  if (receiver != StatusTrouble::None) return receiver;
  if (!frequencyInRange) return StatusTrouble::OutOfRange;
  if (channelList != StatusTrouble::None) return channelList;
  if (!hitsFileWritable) return StatusTrouble::HitsFile;
  if (!keptHitsWritable) return StatusTrouble::KeptHits;
  if (!recordingsWritable) return StatusTrouble::Recordings;
  // The lowest rank, so its None is also the answer when nothing is wrong.
  return listen;
}

QString StatusLineText(const QString& soundInputText, StatusTrouble trouble) {
  if (trouble == StatusTrouble::None) return soundInputText;
  return soundInputText + QString::fromUtf16(kTroubleSeparator) + StatusTroubleText(trouble);
}

}  // namespace velmora
