// SPDX-License-Identifier: GPL-3.0-or-later
// The large frequency display painted from its looked-up glyphs: pixel for pixel what QLabel
// paints, for the texts it takes over, and QLabel's own painting for those it leaves.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPalette>
#include <QtTest>
#include <memory>

#include "fonts/dialog_fonts.h"
#include "window/display_glyphs.h"

using namespace velmora;

namespace {

// A label that counts the paints QLabel itself does.
class CountingLabel : public QLabel {
 public:
  using QLabel::QLabel;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    QLabel::paintEvent(event);
  }
};

// A display as the window builds it (a plain word-wrapped label, top left), in `font`.
std::unique_ptr<CountingLabel> MakeDisplay(const QFont& font, const QString& text) {
  auto label = std::make_unique<CountingLabel>();
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  label->setFont(font);
  label->setText(text);
  label->resize(250, 40);
  return label;
}

QImage Pixels(QLabel& label) { return label.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

}  // namespace

class TestDisplayGlyphs : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void display_paintsWhatQLabelPaints_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");  // 0: the display's font
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("takenOver");
    QTest::addColumn<QColor>("colour");  // invalid: the palette's own
    QTest::addColumn<int>("contentsMargin");
    QTest::newRow("the first text") << QStringLiteral("000000") << 0 << true << true << QColor() << 0;
    QTest::newRow("a frequency") << QStringLiteral("433075") << 0 << true << true << QColor() << 0;
    QTest::newRow("a kerned pair") << QStringLiteral("433110") << 0 << true << true << QColor() << 0;
    QTest::newRow("all ones") << QStringLiteral("111111") << 0 << true << true << QColor() << 0;
    QTest::newRow("one digit") << QStringLiteral("7") << 0 << true << true << QColor() << 0;
    QTest::newRow("another font size") << QStringLiteral("1234567") << 13 << true << true << QColor() << 0;
    QTest::newRow("wider than the label") << QStringLiteral("99999999") << 60 << true << false << QColor() << 0;
    QTest::newRow("more digits than it paints") << QStringLiteral("12345678901234567") << 8 << true << false << QColor() << 0;
    QTest::newRow("not only digits") << QStringLiteral("433.075") << 0 << true << false << QColor() << 0;
    QTest::newRow("empty") << QString() << 0 << true << false << QColor() << 0;
    QTest::newRow("disabled") << QStringLiteral("433075") << 0 << false << false << QColor() << 0;
    // The pen is kept between paints: a new colour must still be seen.
    QTest::newRow("another colour") << QStringLiteral("433075") << 0 << true << true << QColor(0xd5, 0x5e, 0x00) << 0;
    QTest::newRow("inside contents margins") << QStringLiteral("433075") << 40 << true << true << QColor() << 6;
  }
  void display_paintsWhatQLabelPaints() {
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(bool, enabled);
    QFETCH(bool, takenOver);
    QFETCH(QColor, colour);
    QFETCH(int, contentsMargin);
    QFont font = DisplayFont();
    if (pixelSize > 0) font.setPixelSize(pixelSize);
    const auto restyle = [&](QLabel& label) {
      label.setEnabled(enabled);
      if (colour.isValid()) {
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, colour);
        label.setPalette(palette);
      }
      label.setContentsMargins(contentsMargin, contentsMargin, contentsMargin, contentsMargin);
    };

    auto plain = MakeDisplay(font, text);
    restyle(*plain);
    const QImage expected = Pixels(*plain);

    auto display = MakeDisplay(DisplayFont(), QStringLiteral("000000"));
    DisplayGlyphs glyphs(*display);
    (void)Pixels(*display);  // painted once in the first font, so a font change must be seen
    display->setFont(font);
    display->setText(text);
    restyle(*display);
    display->paints = 0;
    QCOMPARE(Pixels(*display), expected);
    QCOMPARE(display->paints == 0, takenOver);
  }
};

QTEST_MAIN(TestDisplayGlyphs)
#include "tst_display_glyphs.moc"
