// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/dialog_units.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <cstdint>

namespace velmora {
namespace {

// value * numerator / denominator, rounded to nearest with halves away from zero.
int ScaleRounded(int value, int numerator, int denominator) noexcept {
  if (denominator == 0) return 0;
  // Widened to 64 bits before multiplying, so the product of two ints cannot overflow.
  const std::int64_t product = std::int64_t{value} * numerator;
  const std::int64_t half = denominator / 2;
  // Integer division truncates toward zero, so half is added with the product's sign: 7 * 6 / 4
  // gives (42 + 2) / 4 = 11, and -7 gives -11.
  const std::int64_t rounded =
      product >= 0 ? (product + half) / denominator : (product - half) / denominator;
  return static_cast<int>(rounded);
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int alphabetWidth =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return DialogBaseUnits{ScaleRounded(alphabetWidth, 1, 52), metrics.height()};
}

int DialogUnitConverter::ToPixelsX(int dluX) const noexcept {
  return ScaleRounded(dluX, m_units.charWidth, 4);
}

int DialogUnitConverter::ToPixelsY(int dluY) const noexcept {
  return ScaleRounded(dluY, m_units.charHeight, 8);
}

QRect DialogUnitConverter::ToPixels(const DluRect& rect) const noexcept {
  // Position and size are rounded separately, so a right edge can differ from its own conversion:
  // with charWidth 6, x 29 and width 47 give 44 + 71 = 115, while 76 units give 114.
  return QRect(ToPixelsX(rect.x), ToPixelsY(rect.y), ToPixelsX(rect.width), ToPixelsY(rect.height));
}

QSize DialogUnitConverter::ToPixels(int dluWidth, int dluHeight) const noexcept {
  return QSize(ToPixelsX(dluWidth), ToPixelsY(dluHeight));
}

}  // namespace velmora
