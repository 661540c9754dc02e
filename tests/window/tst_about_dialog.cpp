// SPDX-License-Identifier: GPL-3.0-or-later
// The About box: its texts, its size in dialog units, and the three ways it closes.
#include <QFontMetrics>
#include <QLabel>
#include <QtTest>

#include "window/about_dialog.h"
#include "window/dialog_template.h"
#include "support/ui_test_support.h"

using velmora::CAboutDlg;
using velmora::test::Label;

// Checks the About box from outside: each test builds its own dialog, finds the labels by object
// name and compares texts, geometry or visibility. The expected sizes are worked out from the
// dialog's own font, so they hold whatever font the machine supplies. Tests that ask about
// visibility show the dialog first, since a child widget counts as visible only once its window is
// shown.
class TestAboutDialog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void about_showsVersionCreditAndAddress_whenAddressIsGiven() {
    CAboutDlg about(QStringLiteral("by A & B"), QStringLiteral("https://example.org/velmora"));
    about.show();
    QCOMPARE(about.windowTitle(), QStringLiteral("About Velmora"));
    QCOMPARE(Label(about, "IDC_ABOUT_VERSION")->text(), QStringLiteral("Velmora, Version 1.0"));
    QCOMPARE(Label(about, "IDC_ABOUT_CREDIT")->text(), QStringLiteral("by A & B"));
    // Plain text keeps any markup in the credit from being interpreted.
    QCOMPARE(Label(about, "IDC_ABOUT_CREDIT")->textFormat(), Qt::PlainText);
    QVERIFY(Label(about, "IDC_ABOUT_WEB")->isVisible());
    QCOMPARE(Label(about, "IDC_ABOUT_WEB")->text(),
             QStringLiteral("Check new versions at https://example.org/velmora"));
    QVERIFY(!(about.windowFlags() & Qt::WindowMinimizeButtonHint));
  }

  // This build's own texts: the address the build was configured with ends the third line.
  void about_showsThreeLines_withTheAddressOfTheBuild() {
    // The macro has to expand to a string literal, since QStringLiteral builds its data at compile
    // time.
    const QString address = QStringLiteral(VELMORA_CONFIGURED_WEB_ADDRESS);
    QVERIFY(address.startsWith(QStringLiteral("https://")));
    CAboutDlg about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(Label(about, "IDC_ABOUT_VERSION")->text(), QStringLiteral("Velmora, Version 1.0"));
    QCOMPARE(Label(about, "IDC_ABOUT_CREDIT")->text(), QStringLiteral("by the Velmora developers"));
    QCOMPARE(Label(about, "IDC_ABOUT_WEB")->text(), QStringLiteral("Check new versions at ") + address);
    for (const char* line : {"IDC_ABOUT_VERSION", "IDC_ABOUT_CREDIT", "IDC_ABOUT_WEB"})
      QVERIFY2(Label(about, line)->isVisible(), line);
    // The whole address fits the line's two text rows, not cut off at the box's edge.
    QLabel* web = Label(about, "IDC_ABOUT_WEB");
    // The text is laid out with word wrap inside the label's contents. Too many rows, or a word
    // wider than the label, push the rectangle past those contents, and the check below fails.
    const QRect needed = web->fontMetrics().boundingRect(web->contentsRect(), Qt::TextWordWrap, web->text());
    QVERIFY2(web->contentsRect().contains(needed), qPrintable(web->text()));
  }

  void about_isSizedInDialogUnits() {
    CAboutDlg about(QStringLiteral("x"), QString());
    const QFontMetrics metrics(about.font());
    // Adding 26, half of the 52 letters, rounds the average to the nearest pixel: an advance of
    // 340 gives 366 / 52 = 7.
    const int charWidth =
        (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) + 26) / 52;
    const int charHeight = metrics.height();
    // With characters of 6 x 13 pixels, 261 x 60 units become 392 x 98 pixels; the added 2 and 4
    // round 391.5 and 97.5 up.
    QCOMPARE(about.size(), QSize((261 * charWidth + 2) / 4, (60 * charHeight + 4) / 8));
    // Position and size are each rounded on their own: at 6 x 13 this is 11, 47, 371, 31.
    QCOMPARE(Label(about, "IDC_ABOUT_WEB")->geometry(),
             QRect((7 * charWidth + 2) / 4, (29 * charHeight + 4) / 8, (247 * charWidth + 2) / 4,
                   (19 * charHeight + 4) / 8));
  }

  void about_closes_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    // Zero is no key of the table; it selects close() in the test.
    QTest::newRow("close box") << 0;
  }

  void about_closes() {
    QFETCH(int, key);
    CAboutDlg about(QStringLiteral("x"), QString());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    if (key == 0)
      QVERIFY(about.close());
    else
      QTest::keyClick(&about, static_cast<Qt::Key>(key));
    // Needs no waiting, as both the key click and close() are handled before they return.
    QVERIFY(!about.isVisible());
  }
};

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(TestAboutDialog)
#include "tst_about_dialog.moc"
