// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The window's status line: the sound-input text; " · " and the name of the channel list's
// channel on the shown frequency, when it has one; " · remote control" while a remote client
// is connected; and, while something is wrong, " · " and the first trouble
// (session/status_trouble.h). The line never wraps; when the whole text does not fit its
// width, the sound-input part is shortened in the middle ("Sound device: Bu…Microphone")
// first, then the name at its end, and the rest stays whole. The full text is always the
// line's tooltip.
//
// Window's thread only. The label must outlive this object.

#include <QString>

#include "session/status_trouble.h"

class QLabel;

namespace velmora {

class StatusLine {
 public:
  explicit StatusLine(QLabel& label);

  // "Sound input: default", "Sound device: <name>" or "Sound device: input N not found";
  // `inputNotFound` for the last.
  void SetSoundInput(const QString& text, bool inputNotFound);
  void SetSoundTrouble(SoundTrouble trouble);
  void SetReceiverTrouble(StatusTrouble trouble);
  // Whether the file given with --hits can be written (true without one).
  void SetHitsFileWritable(bool writable);
  // Whether the kept hits can be written (true while they are not kept).
  void SetKeptHitsWritable(bool writable);
  void SetRecordingsWritable(bool writable);
  // Whether the frequency shown can be sent to the receiver (true before any is shown).
  void SetFrequencyInRange(bool inRange);
  // Whether a remote-control client is connected.
  void SetRemoteControlled(bool connected);
  // The name of the channel on the shown frequency; empty for none.
  void SetChannelName(const QString& name);
  // ChannelList or NoChannelEnabled while a list is searched; None otherwise.
  void SetChannelListTrouble(StatusTrouble trouble);
  // ListenLoop or CannotListen while listening through the computer cannot play.
  void SetListenTrouble(StatusTrouble trouble);

  // What the line says when it is wide enough.
  QString FullText() const;
  StatusTrouble Trouble() const;

 private:
  void Show();

  QLabel& m_label;
  QString m_soundInput;
  bool m_inputNotFound = false;
  SoundTrouble m_sound = SoundTrouble::None;
  StatusTrouble m_receiver = StatusTrouble::None;
  bool m_hitsFileWritable = true;
  bool m_keptHitsWritable = true;
  bool m_recordingsWritable = true;
  bool m_frequencyInRange = true;
  bool m_remoteControlled = false;
  QString m_channelName;
  StatusTrouble m_channelList = StatusTrouble::None;
  StatusTrouble m_listen = StatusTrouble::None;
};

// What the line says while a remote-control client is connected, after the separator.
inline constexpr char16_t kRemoteControlStatusText[] = u"remote control";

}  // namespace velmora
