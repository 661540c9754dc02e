// SPDX-License-Identifier: GPL-3.0-or-later
// Shift+F10 and the Menu key open the same context menu, wherever the focus is: real key
// presses through a private X server (xdotool), so the Menu key goes the window system's own
// way.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "fake_sound_input.h"
#include "settings/settings_store.h"
#include "support/ui_test_support.h"
#include "window/velmora_dialog.h"

using namespace velmora;
using velmora::test::FakeSoundInput;
using velmora::test::Find;
using velmora::test::RecordingTuner;

namespace {

bool Xdotool(const QStringList& arguments) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), arguments);
  if (!xdotool.waitForFinished(20000)) {
    xdotool.kill();
    xdotool.waitForFinished();
    return false;
  }
  return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// The texts of the menu that `keys` (xdotool's names) open, closed again; empty when none opens.
// A window's own menu runs modally (QMenu::exec), so it is read and closed from a timer that
// runs inside its loop.
QStringList MenuOpenedBy(const QString& keys) {
  QStringList texts;
  bool seen = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || seen) return;
    seen = true;
    for (QAction* action : menu->actions())
      texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    menu->close();
  });
  poll.start();
  if (!Xdotool({QStringLiteral("key"), keys})) return {QStringLiteral("xdotool failed")};
  // The texts say what was seen; an empty list is the failure a caller reports.
  (void)QTest::qWaitFor([&] { return seen && QApplication::activePopupWidget() == nullptr; }, 10000);
  return texts;
}

}  // namespace

class TestContextMenuKeys : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void shiftF10_opensTheMenuKeysMenu_whereverTheFocusIs_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("windowMenu");  // the window's own menu, not the field's
    QTest::newRow("a frequency field") << QStringLiteral("IDC_FREQ_START") << false;
    QTest::newRow("a search button") << QStringLiteral("IDC_SEARCH_UP") << true;
    QTest::newRow("the About button") << QStringLiteral("IDC_ABOUT") << true;
  }
  void shiftF10_opensTheMenuKeysMenu_whereverTheFocusIs() {
    QFETCH(QString, focus);
    QFETCH(bool, windowMenu);
    QTemporaryDir dir;
    SettingsStore store(SettingsStore::IniFile{dir.filePath(QStringLiteral("velmora.conf"))});
    RecordingTuner tuner;
    FakeSoundInput input;
    CVelmoraDlg dialog(tuner, input.Factory(), store);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QWidget* control = Find(dialog, qPrintable(focus));
    control->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), control);

    const QStringList byMenuKey = MenuOpenedBy(QStringLiteral("Menu"));
    QVERIFY2(!byMenuKey.isEmpty(), "the Menu key opened no menu");
    const QStringList byShiftF10 = MenuOpenedBy(QStringLiteral("shift+F10"));
    QCOMPARE(byShiftF10, byMenuKey);
    QCOMPARE(byMenuKey.contains(dialog.AboutAction()->text()), windowMenu);
    QVERIFY(dialog.isVisible());
    QVERIFY(tuner.tuned.empty());
    QCOMPARE(QApplication::focusWidget(), control);
  }
};

QTEST_MAIN(TestContextMenuKeys)
#include "tst_context_menu_keys.moc"
