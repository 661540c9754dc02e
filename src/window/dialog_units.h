// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Dialog units: the window's rectangles are given in units of the dialog font, a quarter of its
// average character width across and an eighth of its height down, so the window keeps its
// proportions at any font size or screen resolution.

#include <QRect>
#include <QSize>

class QFont;

namespace velmora {

// A rectangle in dialog units.
struct DluRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The font's base units in pixels: the average character width (the width of "A".."Z" and
// "a".."z" divided by 52, rounded) and the character height (ascent plus descent).
struct DialogBaseUnits {
  int charWidth = 0;
  int charHeight = 0;
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

// Converts dialog units to pixels: x and widths as value * charWidth / 4, y and heights as
// value * charHeight / 8, each rounded to the nearest pixel (halves away from zero).
class DialogUnitConverter {
 public:
  explicit DialogUnitConverter(DialogBaseUnits units) noexcept : m_units(units) {}

  int ToPixelsX(int dluX) const noexcept;
  int ToPixelsY(int dluY) const noexcept;
  QRect ToPixels(const DluRect& rect) const noexcept;
  QSize ToPixels(int dluWidth, int dluHeight) const noexcept;

  DialogBaseUnits Units() const noexcept { return m_units; }

 private:
  DialogBaseUnits m_units;
};

}  // namespace velmora
