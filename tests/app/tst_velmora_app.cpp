// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: its names, and that it runs the search window as the only window
// and ends with status 0 however the window goes, with the fields saved.
#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include "app/velmora_app.h"
#include "window/velmora_dialog.h"
#include "support/ui_test_support.h"

using velmora::CVelmoraApp;
using velmora::CVelmoraDlg;

namespace {

// Drives the window from inside its own event loop. Each window test first arms
// WhenTheWindowRuns() and then calls InitInstance(), which blocks until the window has ended; the
// armed timer fires meanwhile, types a text and ends the window. StoredStart() then reads that
// text back from the settings file, and since the runs type different texts, a value left by an
// earlier run cannot pass. The tests share the one CVelmoraApp built in main().
QString StoredStart() {
  const QSettings stored(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                             QStringLiteral("/Local AppWizard-Generated Applications/") +
                             QCoreApplication::applicationName() + QStringLiteral(".conf"),
                         QSettings::IniFormat);
  return stored.value(QStringLiteral("Data/FreqStart")).toString();
}

// While InitInstance runs the window: checks it is the only window and modal, types `start`
// into "Start:" and ends it with `end`. Looks again every 10 ms until the window is up.
void WhenTheWindowRuns(const QString& start, std::function<void(CVelmoraDlg&)> end, bool* seen) {
  // The function returns before the timer fires, so the text and the callback are captured by
  // copy. `seen` is only a pointer: the bool behind it must live until InitInstance() has
  // returned.
  QTimer::singleShot(10, [=] {
    auto* window = qobject_cast<CVelmoraDlg*>(QApplication::activeModalWidget());
    // The cast also gives null when another kind of widget is modal. The timer fires once, so each
    // failed look has to arm a new one.
    if (window == nullptr || !QTest::qWaitForWindowActive(window)) {
      WhenTheWindowRuns(start, end, seen);
      return;
    }
    int visibleWindows = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) visibleWindows += w->isVisible() ? 1 : 0;
    *seen = visibleWindows == 1 && window->isModal();
    // Typed before `end` runs, because ending the window is what saves the field.
    velmora::test::Edit(*window, "IDC_FREQ_START")->setText(start);
    end(*window);
  });
}

}  // namespace

class TestVelmoraApp : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void names_comeFromProgramFileAndProjectVersion() {
    // The name comes from this test's own executable, and StoredStart() builds the settings path
    // from it.
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("tst_velmora_app"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.1"));
    QCOMPARE(QCoreApplication::organizationDomain(), QString());
    QCOMPARE(QCoreApplication::organizationName(), QString());
    QVERIFY(!QApplication::windowIcon().isNull());
  }

  void applicationNameFor_dropsFolderAndExtension_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::newRow("installed") << QStringLiteral("/usr/bin/velmora") << QStringLiteral("velmora");
    QTest::newRow("relative") << QStringLiteral("./Other") << QStringLiteral("Other");
    QTest::newRow("with extension") << QStringLiteral("Other.exe") << QStringLiteral("Other");
    // The dot in the folder v1.0 must not be taken for the start of an extension.
    QTest::newRow("dotted folder") << QStringLiteral("/opt/v1.0/velmora") << QStringLiteral("velmora");
    // Only the last extension goes: my.velmora.exe becomes my.velmora, not my.
    QTest::newRow("two dots") << QStringLiteral("my.velmora.exe") << QStringLiteral("my.velmora");
  }

  void applicationNameFor_dropsFolderAndExtension() {
    QFETCH(QString, program);
    QFETCH(QString, name);
    QCOMPARE(CVelmoraApp::ApplicationNameFor(program), name);
  }

  void initInstance_runsTheOnlyWindowModally_andReturnsZeroWhenItCloses_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << QStringLiteral("escape");
    QTest::newRow("Enter") << QStringLiteral("enter");
    QTest::newRow("close box") << QStringLiteral("close");
    QTest::newRow("every window closed") << QStringLiteral("close all");
  }

  void initInstance_runsTheOnlyWindowModally_andReturnsZeroWhenItCloses() {
    QFETCH(QString, how);
    bool seen = false;
    // The row's own word goes into the text, for example start-escape, so each row checks its own
    // save.
    const QString start = QStringLiteral("start-") + how;
    WhenTheWindowRuns(start, [how](CVelmoraDlg& window) {
      // Esc goes to whichever widget has the focus, as a user's key would; Enter is sent to the
      // "Start:" field itself.
      if (how == QLatin1String("escape"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      else if (how == QLatin1String("enter"))
        QTest::keyClick(velmora::test::Edit(window, "IDC_FREQ_START"), Qt::Key_Return);
      else if (how == QLatin1String("close"))
        window.close();
      else
        QApplication::closeAllWindows();
    }, &seen);

    // The cast holds because main() creates the application object as a CVelmoraApp.
    auto* app = static_cast<CVelmoraApp*>(QCoreApplication::instance());
    QCOMPARE(app->InitInstance(), 0);
    QVERIFY(seen);
    QCOMPARE(StoredStart(), start);
    for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!w->isVisible());
  }

  void f1_leavesTheWindowRunning() {
    bool seen = false;
    bool stillRunning = false;
    WhenTheWindowRuns(QStringLiteral("f1"), [&stillRunning](CVelmoraDlg& window) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
      // keyClick() delivers the key before it returns, so this sees the state after F1 was
      // handled. The Esc that follows is needed to let InitInstance() return.
      stillRunning = window.isVisible() && QApplication::activeModalWidget() == &window;
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }, &seen);
    auto* app = static_cast<CVelmoraApp*>(QCoreApplication::instance());
    QCOMPARE(app->InitInstance(), 0);
    QVERIFY(seen);
    QVERIFY(stillRunning);
  }

  // Last: once told to exit, this thread runs no event loop any more.
  void initInstance_returnsZeroAndSaves_whenEventLoopsAreToldToExit() {
    bool seen = false;
    // The callback leaves the window alone and only tells the event loops to exit, so the save
    // must happen without a key or a close.
    WhenTheWindowRuns(QStringLiteral("exit"), [](CVelmoraDlg&) { QCoreApplication::exit(0); }, &seen);
    auto* app = static_cast<CVelmoraApp*>(QCoreApplication::instance());
    QCOMPARE(app->InitInstance(), 0);
    QVERIFY(seen);
    QCOMPARE(StoredStart(), QStringLiteral("exit"));
  }
};

// A main of its own instead of QTEST_MAIN, which would create a plain QApplication and break the
// casts to CVelmoraApp.
int main(int argc, char** argv) {
  CVelmoraApp app(argc, argv);
  TestVelmoraApp test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_velmora_app.moc"
