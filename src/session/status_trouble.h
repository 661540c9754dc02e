// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the status line adds to the sound-input text while something is wrong: one trouble,
// the first that applies in this order. Plain logic, no widgets; the window's thread keeps the
// state and the status line shows it (window/status_line.h).

#include <QString>

#include "receiver/tuning_report.h"

namespace velmora {

enum class StatusTrouble {
  None,
  SoundServer,         // "sound server not reachable"
  NoAudio,             // "no audio from the input"
  ReceiverPermission,  // "no permission for the receiver (udev rule, see README)"
  NoReceiver,          // "no receiver"
  NotAnswering,        // "receiver not answering"
  ReceiverError,       // "receiver error"
  OutOfRange,          // "frequency outside the receiver's range"
  ChannelList,         // "channel list not read"
  NoChannelEnabled,    // "no channel of the list is enabled"
  HitsFile,            // "hits file not writable"
  Recordings,          // "recordings not writable"
  ListenLoop,          // "not listening: the output plays into the input"
  CannotListen,        // "cannot play to the output"
  KeptHits,            // "kept hits not writable"
};

enum class SoundTrouble { None, ServerUnreachable, NoAudio };

// The words the status line adds for `trouble`; empty for None.
QString StatusTroubleText(StatusTrouble trouble);

// The receiver's trouble after a tuning or look ended with `outcome`: none when it was tuned
// (a reply came in time, whatever it said) or found.
StatusTrouble ReceiverTroubleOf(TuningOutcome outcome);

// A receiver counts as not answering only after this many tunings in a row were written and got
// no reply within the wait: a dongle that misses one reply now and then still works.
inline constexpr int kUnansweredTuningsForTrouble = 3;

// What the window knows about the receiver: the outcome of the last tuning or look, whichever
// came last; how many tunings in a row got no reply; and whether the newest tuning is overdue
// (neither sent nor given up in time).
//
// A reply counts for the tuning during whose wait it was read. One that comes after the wait
// is lost with the closed device and counts for nothing, and a reply cannot tell which report
// it answers, so one read during the next tuning's wait counts as that tuning's.
class ReceiverTroubleState {
 public:
  // A tuning's or a look's report; a tuning's also ends an overdue one. A tuning with a reply
  // ends the row of unanswered ones; so does any report that the receiver could not be reached
  // (no receiver, no permission, an error), since the row starts again with the next tuning
  // written. A look that finds the receiver writes nothing and leaves the row as it is.
  void OnReport(const TuningReport& report);
  // The newest tuning has waited too long to be sent.
  void OnTuningOverdue();

  // The first receiver trouble that applies: permission, no receiver, not answering, error.
  StatusTrouble Trouble() const;

 private:
  StatusTrouble m_lastOutcome = StatusTrouble::None;  // NotAnswering never stands here
  int m_unanswered = 0;                              // tunings in a row without a reply
  bool m_overdue = false;
};

// The one trouble to show: a sound trouble goes first, except that with the input not found
// (which the sound-input text says already) it is left out; then the receiver's trouble; then
// a shown frequency the receiver cannot be tuned to (so it was not sent); then the channel
// list's trouble (ChannelList or NoChannelEnabled) while the search goes through a list; then
// a hits file that cannot be written; then kept hits that cannot be written; then a
// recordings' folder that cannot be written; then listening that cannot play (ListenLoop or
// CannotListen).
StatusTrouble FirstTrouble(SoundTrouble sound, bool inputNotFound, StatusTrouble receiver,
                           bool hitsFileWritable = true, bool frequencyInRange = true,
                           StatusTrouble channelList = StatusTrouble::None,
                           StatusTrouble listen = StatusTrouble::None, bool keptHitsWritable = true,
                           bool recordingsWritable = true);

// "<sound-input text> · <trouble>", or the sound-input text alone when there is no trouble.
QString StatusLineText(const QString& soundInputText, StatusTrouble trouble);

// The separator between the sound-input text and the trouble.
inline constexpr char16_t kTroubleSeparator[] = u" \u00b7 ";

}  // namespace velmora
