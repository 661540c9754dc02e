// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/display_glyphs.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLabel>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QStyleOption>

namespace velmora {

DisplayGlyphs::DisplayGlyphs(QLabel& display, QObject* parent) : QObject(parent), m_display(display) {
  m_display.installEventFilter(this);
}

bool DisplayGlyphs::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &m_display && event->type() == QEvent::Paint && Paint()) return true;
  return QObject::eventFilter(watched, event);
}

void DisplayGlyphs::LookUp(const QFont& font) {
  m_font = font;
  m_lookedUp = true;
  m_raw = QRawFont::fromFont(font);
  m_run.setRawFont(m_raw);
  const QFontMetricsF metrics(font);
  m_ascent = metrics.ascent();
  for (int d = 0; d < 10; ++d) {
    const QString digit(QChar(u'0' + d));
    const QList<quint32> glyphs = m_raw.glyphIndexesForString(digit);
    m_glyph[static_cast<std::size_t>(d)] = glyphs.size() == 1 ? glyphs.front() : 0;
    m_advance[static_cast<std::size_t>(d)] = metrics.horizontalAdvance(digit);
  }
  // What shaping a pair moves its second digit by beyond the first one's advance.
  for (int a = 0; a < 10; ++a) {
    for (int b = 0; b < 10; ++b) {
      const QString pair = QString(QChar(u'0' + a)) + QChar(u'0' + b);
      m_kerning[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
          metrics.horizontalAdvance(pair) - m_advance[static_cast<std::size_t>(a)] -
          m_advance[static_cast<std::size_t>(b)];
    }
  }
}

bool DisplayGlyphs::Paint() {
  const QString& text = m_display.text();
  if (text.isEmpty() || text.size() > kMaxDigits || !m_display.isEnabled() ||
      m_display.alignment() != (Qt::AlignLeft | Qt::AlignTop) || m_display.frameWidth() != 0 ||
      m_display.margin() != 0 || m_display.indent() > 0 || m_display.layoutDirection() != Qt::LeftToRight ||
      m_display.textFormat() != Qt::PlainText)
    return false;
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return false;
  if (!m_lookedUp || m_display.font() != m_font) LookUp(m_display.font());
  if (!m_raw.isValid()) return false;

  const QRect contents = m_display.contentsRect();
  const auto count = static_cast<std::size_t>(text.size());
  qreal x = contents.left();
  for (std::size_t i = 0; i < count; ++i) {
    const auto digit = static_cast<std::size_t>(text[static_cast<qsizetype>(i)].unicode() - u'0');
    if (m_glyph[digit] == 0) return false;
    if (i > 0) {
      const auto before = static_cast<std::size_t>(text[static_cast<qsizetype>(i - 1)].unicode() - u'0');
      x += m_advance[before] + m_kerning[before][digit];
    }
    m_runGlyphs[i] = m_glyph[digit];
    m_runPositions[i] = QPointF(x, contents.top() + m_ascent);
  }
  const auto last = static_cast<std::size_t>(text.back().unicode() - u'0');
  // Wider than the label: QLabel's own wrapping and clipping decide.
  if (x + m_advance[last] > contents.right() + 1) return false;

  // The pen QLabel's style would take: the foreground role in the palette's current group. It
  // is kept between paints, so a paint in the same colour makes no new pen.
  QStyleOption option;
  option.initFrom(&m_display);
  const QColor colour = option.palette.color(m_display.foregroundRole());
  if (m_pen.color() != colour) m_pen = QPen(colour);
  QPainter painter(&m_display);
  painter.setPen(m_pen);
  // A paint never reaches past the label; only contents margins need a clip of their own.
  if (contents != m_display.rect()) painter.setClipRect(contents, Qt::IntersectClip);
  m_run.setRawData(m_runGlyphs.data(), m_runPositions.data(), static_cast<int>(count));
  painter.drawGlyphRun(QPointF(0, 0), m_run);
  return true;
}

}  // namespace velmora
