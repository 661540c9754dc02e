// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/status_line.h"

#include <QFontMetrics>
#include <QLabel>

namespace velmora {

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

StatusTrouble StatusLine::Trouble() const {
  return FirstTrouble(m_sound, m_inputNotFound, m_receiver, m_hitsFileWritable, m_frequencyInRange);
}

QString StatusLine::FullText() const {
  QString text = m_soundInput;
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
  if (indent < 0 && m_label.frameWidth() > 0) indent = metrics.horizontalAdvance(QLatin1Char('x')) / 2 - m_label.margin();
  const int width = m_label.contentsRect().width() - 2 * m_label.margin() - qMax(0, indent);
  QString shown = full;
  if (metrics.horizontalAdvance(full) > width) {
    const QString trouble = full.mid(m_soundInput.size());  // " · remote control", " · <trouble>"
    shown = metrics.elidedText(m_soundInput, Qt::ElideMiddle, width - metrics.horizontalAdvance(trouble)) + trouble;
  }
  m_label.setText(shown);
  m_label.setToolTip(full);
}

}  // namespace velmora
