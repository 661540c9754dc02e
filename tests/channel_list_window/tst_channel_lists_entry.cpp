// SPDX-License-Identifier: GPL-3.0-or-later
// The Channel lists window opened from the search window's context menu, offscreen: it shows
// the list the search goes through, and a rename there is followed by the settings' choice
// and the search.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "channel_list_window/channel_lists_dialog.h"
#include "settings/search_options_store.h"
#include "support/ui_test_support.h"

using namespace velmora;
using velmora::test::Find;

namespace {

// Runs `use` on the list window that the menu item opens, once it has read its lists.
bool WithListsWindow(CVelmoraDlg& dialog, const std::function<void(CChannelListsDlg&)>& use) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* lists = qobject_cast<CChannelListsDlg*>(QApplication::activeModalWidget());
    if (lists == nullptr) return;
    seen = true;
    if (!QTest::qWaitFor([lists] { return Find<QPushButton>(*lists, "IDOK")->isEnabled(); }, 10000)) return lists->reject();
    use(*lists);
  });
  dialog.ChannelListsAction()->trigger();
  return seen;
}

}  // namespace

class TestChannelListsEntry : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void menuItem_opensTheEditorOnTheSearchedList_andARenameIsFollowed() {
    velmora::test::WindowFixture f;
    qputenv("XDG_DATA_HOME", QFile::encodeName(f.dir.path()));
    const QString folder = f.dir.filePath(QCoreApplication::applicationName() + QStringLiteral("/channels"));
    QVERIFY(QDir().mkpath(folder));
    const QString old = folder + QStringLiteral("/old.csv");
    {
      QFile file(old);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("frequency_khz,name,enabled,group\n433100,Gate,1,\n");
    }
    QVERIFY(WriteChannelListChoice(*f.store, ChannelListChoice{true, old}));
    QVERIFY(f.Open());
    QCOMPARE(f.dialog->ChannelListsAction()->text(), QStringLiteral("&Channel lists..."));
    QVERIFY(WithListsWindow(*f.dialog, [](CChannelListsDlg& lists) {
      QCOMPARE(lists.windowTitle(), QStringLiteral("Channel lists"));
      QVERIFY(lists.isModal());
      QCOMPARE(Find<QComboBox>(lists, "IDC_LIST_CHOICE")->currentText(), QStringLiteral("old"));
      lists.reject();
    }));
    QVERIFY(WithListsWindow(*f.dialog, [](CChannelListsDlg& lists) {
      // Renamed through the name question's own input box.
      QTimer::singleShot(0, [] {
        auto* ask = QApplication::activeModalWidget();
        QVERIFY(ask != nullptr);
        QTest::keyClick(ask, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(ask->focusWidget(), QStringLiteral("new"));
        QTest::keyClick(ask->focusWidget(), Qt::Key_Return);
      });
      Find<QPushButton>(lists, "IDC_RENAME_LIST")->click();
      Find<QPushButton>(lists, "IDOK")->click();
    }));
    QTRY_VERIFY(QFile::exists(folder + QStringLiteral("/new.csv")));
    QVERIFY(!QFile::exists(old));
    SettingsStore reader(SettingsStore::IniFile{f.path});
    QCOMPARE(ReadChannelListChoice(reader).path, folder + QStringLiteral("/new.csv"));
    QTRY_COMPARE(f.dialog->findChild<QLineEdit*>(QStringLiteral("IDC_FREQ_START"))->toolTip(),
                 QStringLiteral("The search goes through the channel list %1").arg(QDir::toNativeSeparators(folder + QStringLiteral("/new.csv"))));
  }
};

QTEST_MAIN(TestChannelListsEntry)
#include "tst_channel_lists_entry.moc"
