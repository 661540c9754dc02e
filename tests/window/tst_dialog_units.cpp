// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog units to pixels, as Windows converts them: a quarter of the average character width
// across, an eighth of the character height down, rounded to the nearest pixel.
#include <QtTest>

#include "window/dialog_units.h"

using velmora::DialogBaseUnits;
using velmora::DialogUnitConverter;
using velmora::DluRect;

class TestDialogUnits : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void toPixels_scalesAndRounds_data() {
    QTest::addColumn<int>("charWidth");
    QTest::addColumn<int>("charHeight");
    QTest::addColumn<QRect>("expected");  // of the rectangle 7, 79, 269, 10
    // MS Shell Dlg 8 pt at 96 dpi: 6 x 13 pixels per character.
    QTest::newRow("6x13") << 6 << 13 << QRect(11, 128, 404, 16);  // 10.5 -> 11, 403.5 -> 404
    QTest::newRow("7x16") << 7 << 16 << QRect(12, 158, 471, 20);  // 12.25 -> 12, 470.75 -> 471
    QTest::newRow("exact") << 4 << 8 << QRect(7, 79, 269, 10);
    QTest::newRow("zero font") << 0 << 0 << QRect(0, 0, 0, 0);
  }

  void toPixels_scalesAndRounds() {
    QFETCH(int, charWidth);
    QFETCH(int, charHeight);
    QFETCH(QRect, expected);
    const DialogUnitConverter units(DialogBaseUnits{charWidth, charHeight});
    QCOMPARE(units.ToPixels(DluRect{7, 79, 269, 10}), expected);
  }

  void toPixels_givesClientSize_ofTheSearchWindow() {
    const DialogUnitConverter units(DialogBaseUnits{6, 13});
    QCOMPARE(units.ToPixels(322, 96), QSize(483, 156));
    QCOMPARE(units.ToPixelsX(-1), -2);  // -1.5: halves round away from zero on both sides
  }

  void baseUnitsOf_averagesTheAlphabetAndTakesTheFontHeight() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    const DialogBaseUnits units = velmora::BaseUnitsOf(font);
    const QFontMetrics metrics(font);
    QCOMPARE(units.charHeight, metrics.height());
    const double average =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    QVERIFY2(qAbs(units.charWidth - average) <= 0.5, qPrintable(QString::number(average)));
  }
};

QTEST_MAIN(TestDialogUnits)
#include "tst_dialog_units.moc"
