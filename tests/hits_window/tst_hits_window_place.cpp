// SPDX-License-Identifier: GPL-3.0-or-later
// Where the hits window opens beside the search window, as plain geometry.
#include <QtTest>

#include "hits_window/hits_window_place.h"

using namespace velmora;

namespace {
const QSize kWanted(560, 480);
constexpr int kMinimumWidth = 300;
const QRect kFullHd(0, 0, 1920, 1080);
const QRect kLaptop(0, 0, 1366, 768);
const QRect kSecondScreen(1920, 0, 1280, 1024);  // right of a Full HD one

// The search window, 480 x 200 with its top left corner at (x, y).
QRect Owner(int x, int y) { return QRect(QPoint(x, y), QSize(480, 200)); }
}  // namespace

class TestHitsWindowPlace : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void placeBeside_staysOnTheScreen_besideWhereThereIsRoom_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QRect>("expected");
    // Full HD, the search window near the top left: right of it, top edges level.
    QTest::newRow("room on the right") << kFullHd << Owner(100, 100) << QRect(580, 100, 560, 480);
    QTest::newRow("right side exactly wide enough") << kFullHd << Owner(880, 100) << QRect(1360, 100, 560, 480);
    QTest::newRow("one pixel short on the right: left") << kFullHd << Owner(881, 100) << QRect(321, 100, 560, 480);
    QTest::newRow("near the right edge: left") << kFullHd << Owner(1400, 300) << QRect(840, 300, 560, 480);
    QTest::newRow("low on the screen: raised to fit") << kFullHd << Owner(100, 900) << QRect(580, 600, 560, 480);
    QTest::newRow("above the free area (a top panel): moved down")
        << QRect(0, 32, 1920, 1048) << Owner(100, 0) << QRect(580, 32, 560, 480);
    // 1366 x 768, the search window centred: 443 pixels either side, narrower beside it.
    QTest::newRow("laptop, centred: narrower on the right") << kLaptop << Owner(443, 284) << QRect(923, 284, 443, 480);
    QTest::newRow("laptop, left wider: narrower on the left") << kLaptop << Owner(500, 100) << QRect(0, 100, 500, 480);
    // 800 x 600 centred: 160 pixels either side, too few; over it, centred, inside the screen.
    QTest::newRow("small screen: over it") << QRect(0, 0, 800, 600) << Owner(160, 200) << QRect(120, 120, 560, 480);
    QTest::newRow("screen smaller than the window: shrunk, over it")
        << QRect(0, 0, 640, 400) << Owner(80, 100) << QRect(40, 0, 560, 400);
    // A second screen to the right of a first: the same rules within it, never onto the first.
    QTest::newRow("second screen, room on the right")
        << kSecondScreen << Owner(2000, 100) << QRect(2480, 100, 560, 480);
    QTest::newRow("second screen, at its left edge: right, not onto the first screen")
        << kSecondScreen << Owner(1920, 100) << QRect(2400, 100, 560, 480);
    QTest::newRow("second screen, at its right edge: left")
        << kSecondScreen << Owner(2720, 100) << QRect(2160, 100, 560, 480);
    QTest::newRow("screen above another, at negative coordinates")
        << QRect(0, -1080, 1920, 1080) << Owner(100, -300) << QRect(580, -480, 560, 480);
  }
  void placeBeside_staysOnTheScreen_besideWhereThereIsRoom() {
    QFETCH(QRect, screen);
    QFETCH(QRect, owner);
    QFETCH(QRect, expected);
    const QRect placed = PlaceBeside(owner, screen, kWanted, kMinimumWidth);
    QCOMPARE(placed, expected);
    QVERIFY(screen.contains(placed));
  }

  void titleBarOnAScreen_whenEnoughOfItsTopEdgeShows_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<bool>("reachable");
    // Two screens side by side: 1920 x 1080, then 1280 x 1024.
    QTest::newRow("on the first screen") << QRect(100, 100, 560, 480) << true;
    QTest::newRow("on the second screen") << QRect(2000, 100, 560, 480) << true;
    QTest::newRow("across both screens") << QRect(1700, 100, 560, 480) << true;
    QTest::newRow("100 pixels showing on the left edge") << QRect(-460, 100, 560, 480) << true;
    QTest::newRow("99 pixels showing on the left edge") << QRect(-461, 100, 560, 480) << false;
    QTest::newRow("where a third screen was") << QRect(3400, 100, 560, 480) << false;
    QTest::newRow("title bar above the top") << QRect(100, -10, 560, 480) << false;
    QTest::newRow("title bar below the second screen's bottom") << QRect(2000, 1010, 560, 480) << false;
    QTest::newRow("empty") << QRect(100, 100, 0, 0) << false;
  }
  void titleBarOnAScreen_whenEnoughOfItsTopEdgeShows() {
    QFETCH(QRect, frame);
    QFETCH(bool, reachable);
    QCOMPARE(TitleBarOnAScreen(frame, {kFullHd, kSecondScreen}), reachable);
  }
};

QTEST_APPLESS_MAIN(TestHitsWindowPlace)
#include "tst_hits_window_place.moc"
