// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/status_line.h"

#include <QFontMetrics>
#include <QLabel>

namespace velmora {

// Composes the status line from the parts its setters store and fits it to the label's width. A
// setter ends in Show(), which takes FullText(), shortens it if needed and sets both the text and
// the tooltip. Setters other than SetSoundInput() return early on an unchanged value and so save
// the measuring. Wrapping is off because Show() measures a single line.
StatusLine::StatusLine(QLabel& label) : m_label(label) { m_label.setWordWrap(false); }

void StatusLine::SetSoundInput(const QString& text, bool inputNotFound) {
  m_soundInput = text;
  m_inputNotFound = inputNotFound;
  Show();
}

void StatusLine::SetSoundTrouble(SoundTrouble trouble) {
  if (trouble == m_sound) return;
  m_sound = trouble;
  Show();
}

void StatusLine::SetReceiverTrouble(StatusTrouble trouble) {
  if (trouble == m_receiver) return;
  m_receiver = trouble;
  Show();
}

void StatusLine::SetHitsFileWritable(bool writable) {
  if (writable == m_hitsFileWritable) return;
  m_hitsFileWritable = writable;
  Show();
}

void StatusLine::SetKeptHitsWritable(bool writable) {
  if (writable == m_keptHitsWritable) return;
  m_keptHitsWritable = writable;
  Show();
}

void StatusLine::SetRecordingsWritable(bool writable) {
  if (writable == m_recordingsWritable) return;
  m_recordingsWritable = writable;
  Show();
}

void StatusLine::SetFrequencyInRange(bool inRange) {
  if (inRange == m_frequencyInRange) return;
  m_frequencyInRange = inRange;
  Show();
}

void StatusLine::SetRemoteControlled(bool connected) {
  if (connected == m_remoteControlled) return;
  m_remoteControlled = connected;
  Show();
}

void StatusLine::SetChannelName(const QString& name) {
  if (name == m_channelName) return;
  m_channelName = name;
  Show();
}

void StatusLine::SetChannelListTrouble(StatusTrouble trouble) {
  if (trouble == m_channelList) return;
  m_channelList = trouble;
  Show();
}

void StatusLine::SetListenTrouble(StatusTrouble trouble) {
  if (trouble == m_listen) return;
  m_listen = trouble;
  Show();
}

StatusTrouble StatusLine::Trouble() const {
  // Several of these arguments are plain bools, which the compiler would accept in any order; keep
  // them matched to FirstTrouble()'s parameters.
  return FirstTrouble(m_sound, m_inputNotFound, m_receiver, m_hitsFileWritable, m_frequencyInRange,
                      m_channelList, m_listen, m_keptHitsWritable, m_recordingsWritable);
}

namespace {

QString NamePart(const QString& name) {
  // The separator belongs to the name, so an empty name leaves no stray separator behind.
  return name.isEmpty() ? QString() : QString::fromUtf16(kTroubleSeparator) + name;
}

}  // namespace

QString StatusLine::FullText() const {
  QString text = m_soundInput + NamePart(m_channelName);
  if (m_remoteControlled)
    text += QString::fromUtf16(kTroubleSeparator) + QString::fromUtf16(kRemoteControlStatusText);
  return StatusLineText(text, Trouble());
}

void StatusLine::Show() {
  const QString full = FullText();
  const QFontMetrics metrics(m_label.font());
  // The room QLabel leaves for a left-aligned text: its margins, and the indent that a framed
  // label takes by default.
  int indent = m_label.indent();
  // With an "x" 8 pixels wide and no margin, a framed label gets an indent of 4, and a contents
  // width of 200 leaves 196 for the text.
  if (indent < 0 && m_label.frameWidth() > 0) indent = metrics.horizontalAdvance(QLatin1Char('x')) / 2 - m_label.margin();
  const int width = m_label.contentsRect().width() - 2 * m_label.margin() - qMax(0, indent);
  QString shown = full;
  if (metrics.horizontalAdvance(full) > width) {
    // Must be built just as FullText() builds it: the rest is cut off by the length of the sound
    // part and the name.
    const QString name = NamePart(m_channelName);
    // " · remote control", " · <trouble>", or nothing: never shortened
    const QString rest = full.mid(m_soundInput.size() + name.size());
    const int room = width - metrics.horizontalAdvance(rest);
    // The sound part gives way first, down to its ellipsis; then the name.
    const QString leastSound = m_soundInput.isEmpty() ? QString() : QString(QChar(0x2026));
    const int soundRoom = room - metrics.horizontalAdvance(name);
    // Say the width is 200, the rest takes 50 and an ellipsis 10: a name of 60 leaves the sound
    // part 90, so only that is shortened. A name of 145 leaves it 5, less than its ellipsis, so
    // the name is shortened too.
    if (name.isEmpty() || soundRoom >= metrics.horizontalAdvance(leastSound)) {
      shown = metrics.elidedText(m_soundInput, Qt::ElideMiddle, soundRoom) + name + rest;
    } else {
      const QString separator = QString::fromUtf16(kTroubleSeparator);
      const int nameRoom = room - metrics.horizontalAdvance(leastSound + separator);
      // The room can fall below 0 when the rest alone nearly fills the line; it is then taken as
      // 0.
      shown = leastSound + separator + metrics.elidedText(m_channelName, Qt::ElideRight, qMax(0, nameRoom)) + rest;
    }
  }
  m_label.setText(shown);
  m_label.setToolTip(full);
}

}  // namespace velmora
