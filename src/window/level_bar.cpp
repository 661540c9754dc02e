// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/level_bar.h"

#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>

namespace velmora {
namespace {

constexpr int kMarkThickness = 2;

}  // namespace

LevelBar::LevelBar(QWidget* parent) : QProgressBar(parent) {}

void LevelBar::ShowLevel(int level) {
  if (level == value()) return;
  // QProgressBar::setValue repaints at once; with updates held off it only records the value,
  // and letting them on again asks for the whole bar to be painted later, as repaint() would.
  if (!updatesEnabled()) {
    setValue(level);
    return;
  }
  setUpdatesEnabled(false);
  setValue(level);
  setUpdatesEnabled(true);
}

void LevelBar::SetHoldLevel(int level) {
  if (level == m_holdLevel) return;
  m_holdLevel = level;
  update();
}

void LevelBar::SetCue(LevelCue cue) {
  if (cue == m_cue) return;
  m_cue = cue;
  update();
}

QColor LevelBar::HoldColour(const QPalette& palette) {
  // Okabe-Ito's vermilion on a light window, its orange on a dark one.
  return palette.color(QPalette::Window).lightnessF() >= 0.5 ? QColor(0xD5, 0x5E, 0x00)
                                                              : QColor(0xE6, 0x9F, 0x00);
}

QRect LevelBar::Contents() const {
  QStyleOptionProgressBar option;
  initStyleOption(&option);
  QRect contents = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
  return contents.isValid() ? contents : rect();
}

int LevelBar::RowOf(int level) const {
  const QRect contents = Contents();
  const int span = std::max(1, maximum() - minimum());
  const int clamped = std::clamp(level, minimum(), maximum());
  const int filled = static_cast<int>((static_cast<qint64>(clamped - minimum()) * contents.height() + span / 2) / span);
  return contents.bottom() + 1 - filled;
}

int LevelBar::HoldMarkRow() const {
  // Never below the contents' last two rows, so that a low hold level still shows.
  return std::min(RowOf(m_holdLevel), Contents().bottom() + 1 - kMarkThickness);
}

void LevelBar::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event);
  QPainter painter(this);
  QStyleOptionProgressBar option;
  initStyleOption(&option);
  const QColor hold = HoldColour(palette());
  // Styles that fill the bar in the highlight colour fill it in the hold colour themselves...
  if (m_cue != LevelCue::None) option.palette.setColor(QPalette::Highlight, hold);
  style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
  const QRect contents = Contents();
  // ...and for the others the filled part is painted over.
  if (m_cue != LevelCue::None) {
    const int top = RowOf(value());
    if (top <= contents.bottom())
      painter.fillRect(QRect(QPoint(contents.left(), top), contents.bottomRight()), hold);
  }
  // The hang time shows over the whole bar, whatever the level and the hold level.
  if (m_cue == LevelCue::HangTime) painter.fillRect(contents, QBrush(hold, Qt::BDiagPattern));
  painter.fillRect(QRect(contents.left(), HoldMarkRow(), contents.width(), kMarkThickness),
                   palette().color(QPalette::WindowText));
}

}  // namespace velmora
