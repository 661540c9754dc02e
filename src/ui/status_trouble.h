// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the status line adds to the sound-input text while something is wrong: one trouble,
// the first that applies in this order. Plain logic, no widgets; the window's thread keeps the
// state and the status line shows it (ui/status_line.h).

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
  HitsFile,            // "hits file not writable"
};

enum class SoundTrouble { None, ServerUnreachable, NoAudio };

// The words the status line adds for `trouble`; empty for None.
QString StatusTroubleText(StatusTrouble trouble);

// The receiver's trouble after a tuning or look ended with `outcome`: none when it was tuned
// (a reply came in time, whatever it said) or found.
StatusTrouble ReceiverTroubleOf(TuningOutcome outcome);

// What the window knows about the receiver: the outcome of the last tuning or look, whichever
// came last, and whether the newest tuning is overdue (neither sent nor given up in time).
class ReceiverTroubleState {
 public:
  // A tuning's or a look's report; a tuning's also ends an overdue one.
  void OnReport(const TuningReport& report);
  // The newest tuning has waited too long to be sent.
  void OnTuningOverdue();

  // The first receiver trouble that applies: permission, no receiver, not answering, error.
  StatusTrouble Trouble() const;

 private:
  StatusTrouble m_lastOutcome = StatusTrouble::None;
  bool m_overdue = false;
};

// The one trouble to show: a sound trouble goes first, except that with the input not found
// (which the sound-input text says already) only the receiver's trouble is shown; a hits file
// that cannot be written comes after the receiver's trouble.
StatusTrouble FirstTrouble(SoundTrouble sound, bool inputNotFound, StatusTrouble receiver,
                           bool hitsFileWritable = true);

// "<sound-input text> · <trouble>", or the sound-input text alone when there is no trouble.
QString StatusLineText(const QString& soundInputText, StatusTrouble trouble);

// The separator between the sound-input text and the trouble.
inline constexpr char16_t kTroubleSeparator[] = u" \u00b7 ";

}  // namespace velmora
