// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search window's level bar: a vertical progress bar, as the style draws it, with what the
// search makes of the level drawn over it.
//   - a mark across the bar at the hold level, in the window's text colour, always;
//   - while the search holds, the filled part in the hold colour instead of the style's;
//   - in the hang time (the level has dropped, the search still stays), the whole bar hatched
//     in the hold colour as well, so the bar does not read "nothing" while the search still
//     holds, even at a level of 0 and whatever the hold level.
// The hold colour is an orange of the Okabe-Ito set, darker on a light window and lighter on a
// dark one, so that it stands out from the window and from the style's blue at 3:1 or more and
// for every kind of colour blindness; the hatch and the mark say the same without colour.

#include <QColor>
#include <QProgressBar>

class QPalette;

namespace velmora {

enum class LevelCue {
  None,      // no hold: the bar as the style draws it
  Holding,   // the search holds
  HangTime,  // the search stays although the level has dropped
};

class LevelBar final : public QProgressBar {
  Q_OBJECT

 public:
  explicit LevelBar(QWidget* parent = nullptr);

  // Shows `level` as setValue() does (valueChanged, what a screen reader is told), but paints
  // it with the window's next paint instead of at once: each block then reaches the display in
  // one flush together with the frequency display and Current, not in two.
  void ShowLevel(int level);
  // The level above which a block holds the search, in the bar's range.
  void SetHoldLevel(int level);
  int HoldLevel() const noexcept { return m_holdLevel; }
  void SetCue(LevelCue cue);
  LevelCue Cue() const noexcept { return m_cue; }

  // The row of the widget the hold mark is drawn on (its upper line of two).
  int HoldMarkRow() const;
  // The hold colour for a window painted with `palette`.
  static QColor HoldColour(const QPalette& palette);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect Contents() const;
  // The row `level` reaches up to inside the contents.
  int RowOf(int level) const;

  int m_holdLevel = 0;
  LevelCue m_cue = LevelCue::None;
};

}  // namespace velmora
