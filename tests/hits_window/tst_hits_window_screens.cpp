// SPDX-License-Identifier: GPL-3.0-or-later
// Where the real hits window opens and is remembered, offscreen, on three screens of their own
// sizes side by side: 1920 x 1080, then 1366 x 768, then 800 x 600.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "hits_window/hits_window_fixture.h"

using namespace velmora;
using Fixture = velmora::test::HitsWindowFixture;

namespace {

const QList<QRect> kScreens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1366, 768), QRect(3286, 0, 800, 600)};

QScreen* ScreenOf(const QRect& frame) { return QGuiApplication::screenAt(frame.center()); }

// The search window's frame put with its top left corner at `where`.
bool PutSearchWindow(QWidget& window, const QPoint& where) {
  window.move(where);
  return QTest::qWaitFor([&] { return window.frameGeometry().topLeft() == where; });
}

// What the settings file holds in [HitsWindow], read as a user would.
QStringList HitsWindowKeys(const QString& path) {
  QSettings file(path, QSettings::IniFormat);
  file.beginGroup(QStringLiteral("HitsWindow"));
  return file.childKeys();
}

}  // namespace

class TestHitsWindowScreens : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens << screen->geometry();
    QCOMPARE(screens, kScreens);
  }

  void hitsWindow_opensBesideTheSearchWindow_onItsScreen_data() {
    QTest::addColumn<int>("screen");
    QTest::addColumn<QPoint>("offset");  // of the search window within that screen
    QTest::addColumn<QString>("side");
    QTest::newRow("large screen, top left: right of it") << 0 << QPoint(100, 100) << QStringLiteral("right");
    QTest::newRow("large screen, near its right edge: left of it")
        << 0 << QPoint(1400, 100) << QStringLiteral("left");
    QTest::newRow("laptop screen, top left: right of it") << 1 << QPoint(20, 50) << QStringLiteral("right");
    QTest::newRow("laptop screen, at its right edge: left of it")
        << 1 << QPoint(800, 50) << QStringLiteral("left");
    QTest::newRow("small screen, centred: over it") << 2 << QPoint(150, 150) << QStringLiteral("over");
  }
  void hitsWindow_opensBesideTheSearchWindow_onItsScreen() {
    QFETCH(int, screen);
    QFETCH(QPoint, offset);
    QFETCH(QString, side);
    Fixture f;
    QVERIFY(f.Open());
    const QRect area = kScreens[screen];
    QVERIFY(PutSearchWindow(*f.dialog, area.topLeft() + offset));
    const QRect owner = f.dialog->frameGeometry();
    CHitsDlg* hits = f.OpenHits();
    QVERIFY(hits != nullptr);
    const QRect frame = hits->frameGeometry();

    QCOMPARE(ScreenOf(frame), ScreenOf(owner));
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                                  .arg(frame.width()).arg(frame.height())));
    if (side == QLatin1String("right")) {
      QCOMPARE(frame.left(), owner.right() + 1);
      QCOMPARE(frame.top(), owner.top());
    } else if (side == QLatin1String("left")) {
      QCOMPARE(frame.right(), owner.left() - 1);
      QCOMPARE(frame.top(), owner.top());
    } else {
      QVERIFY(frame.intersects(owner));
    }
    QVERIFY(!frame.intersects(owner) || side == QLatin1String("over"));
  }

  void hitsWindow_followsTheSearchWindow_untilTheUserMovesIt() {
    Fixture f;
    QVERIFY(f.Open());
    QVERIFY(PutSearchWindow(*f.dialog, QPoint(100, 100)));
    CHitsDlg* hits = f.OpenHits();
    QVERIFY(hits != nullptr);
    hits->hide();
    // The search window went elsewhere: the hits window opens beside it again.
    QVERIFY(PutSearchWindow(*f.dialog, QPoint(400, 300)));
    QVERIFY(f.OpenHits() == hits);
    QCOMPARE(hits->frameGeometry().left(), f.dialog->frameGeometry().right() + 1);
    QVERIFY(!hits->GeometryToRemember());

    // Moved by the user: it stays there from now on.
    hits->move(1500, 500);
    QTRY_COMPARE(hits->pos(), QPoint(1500, 500));
    hits->hide();
    QVERIFY(PutSearchWindow(*f.dialog, QPoint(100, 100)));
    QVERIFY(f.OpenHits() == hits);
    QCOMPARE(hits->pos(), QPoint(1500, 500));
    QCOMPARE(hits->GeometryToRemember(), QRect(QPoint(1500, 500), hits->size()));
  }

  void placeTheUserChose_isRememberedForTheNextRun_andOnlyThen() {
    Fixture f;
    QVERIFY(f.Open());
    QVERIFY(PutSearchWindow(*f.dialog, QPoint(100, 100)));
    QVERIFY(f.OpenHits() != nullptr);
    // Left where it opened: the next run writes nothing of it.
    f.NewRun();
    QCOMPARE(HitsWindowKeys(f.SettingsPath()), QStringList());

    QVERIFY(f.Open());
    CHitsDlg* hits = f.OpenHits();
    QVERIFY(hits != nullptr);
    hits->move(2000, 80);  // onto the laptop screen
    hits->resize(500, 400);
    QTRY_COMPARE(hits->pos(), QPoint(2000, 80));
    f.NewRun();
    QSettings file(f.SettingsPath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("HitsWindow/X")).toString(), QStringLiteral("2000"));
    QCOMPARE(file.value(QStringLiteral("HitsWindow/Height")).toString(), QStringLiteral("400"));

    QVERIFY(f.Open());
    QVERIFY(PutSearchWindow(*f.dialog, QPoint(100, 100)));
    hits = f.OpenHits();
    QVERIFY(hits != nullptr);
    QCOMPARE(hits->pos(), QPoint(2000, 80));
    QCOMPARE(hits->size(), QSize(500, 400));
    QCOMPARE(ScreenOf(hits->frameGeometry()), QGuiApplication::screens()[1]);
  }

  void rememberedPlace_offEveryScreen_opensBesideInstead_data() {
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::newRow("where a fourth screen was") << QStringLiteral("4500") << QStringLiteral("100");
    QTest::newRow("title bar above the top") << QStringLiteral("300") << QStringLiteral("-200");
    QTest::newRow("not a number") << QStringLiteral("left") << QStringLiteral("100");
  }
  void rememberedPlace_offEveryScreen_opensBesideInstead() {
    QFETCH(QString, x);
    QFETCH(QString, y);
    Fixture f;
    {
      QSettings file(f.SettingsPath(), QSettings::IniFormat);
      file.setValue(QStringLiteral("HitsWindow/X"), x);
      file.setValue(QStringLiteral("HitsWindow/Y"), y);
      file.setValue(QStringLiteral("HitsWindow/Width"), QStringLiteral("560"));
      file.setValue(QStringLiteral("HitsWindow/Height"), QStringLiteral("480"));
    }
    f.NewRun();
    QVERIFY(f.Open());
    QVERIFY(PutSearchWindow(*f.dialog, QPoint(100, 100)));
    CHitsDlg* hits = f.OpenHits();
    QVERIFY(hits != nullptr);
    QCOMPARE(hits->frameGeometry().left(), f.dialog->frameGeometry().right() + 1);
    QCOMPARE(hits->frameGeometry().top(), f.dialog->frameGeometry().top());
  }
};

int main(int argc, char** argv) {
  // The offscreen platform takes its screens from a file named on the platform's argument.
  QTemporaryDir dir;
  QFile config(dir.filePath(QStringLiteral("screens.json")));
  if (!config.open(QIODevice::WriteOnly)) return 1;
  QByteArray screens;
  for (const QRect& screen : kScreens) {
    if (!screens.isEmpty()) screens += ',';
    screens += QStringLiteral(R"({"name":"s%1","x":%1,"y":%2,"width":%3,"height":%4,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1})")
                   .arg(screen.x())
                   .arg(screen.y())
                   .arg(screen.width())
                   .arg(screen.height())
                   .toUtf8();
  }
  config.write(R"({"synchronousWindowSystemEvents":false,"windowFrameMargins":true,"screens":[)" + screens + "]}");
  config.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
  QApplication app(argc, argv);
  TestHitsWindowScreens test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_hits_window_screens.moc"
