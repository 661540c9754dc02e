// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paints the large frequency display from glyphs looked up once, instead of having QLabel lay
// its text out and shape it anew at every step. The display stays a QLabel (its text, size,
// font, what a screen reader is told); only its painting is taken over, and only for the
// texts and the state the display always has: digits on one line, enabled, left to right, no
// frame, margin or indent, in a rectangle they fit. Anything else QLabel paints itself. The
// pixels are QLabel's: the same glyphs at the same pen positions, the digits' own kerning
// pairs included.
//
// The window's thread only; the label must outlive it. Installed as the label's event filter.

#include <QFont>
#include <QGlyphRun>
#include <QObject>
#include <QPen>
#include <QPointF>
#include <QRawFont>
#include <array>

class QLabel;

namespace velmora {

class DisplayGlyphs final : public QObject {
  Q_OBJECT

 public:
  // Filters `display`'s paint events from now on.
  explicit DisplayGlyphs(QLabel& display, QObject* parent = nullptr);

  // The most digits it paints; a longer text is left to QLabel.
  static constexpr int kMaxDigits = 16;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // False when QLabel must paint (see above).
  bool Paint();
  // The glyphs and pen advances of the label's current font, looked up when it changes.
  void LookUp(const QFont& font);

  QLabel& m_display;
  QFont m_font;
  bool m_lookedUp = false;
  QRawFont m_raw;
  qreal m_ascent = 0;
  std::array<quint32, 10> m_glyph{};
  std::array<qreal, 10> m_advance{};
  std::array<std::array<qreal, 10>, 10> m_kerning{};  // [left digit][right digit]
  QPen m_pen;  // the colour of the last paint
  QGlyphRun m_run;  // points into the two arrays below while it is painted
  std::array<quint32, kMaxDigits> m_runGlyphs{};
  std::array<QPointF, kMaxDigits> m_runPositions{};
};

}  // namespace velmora
