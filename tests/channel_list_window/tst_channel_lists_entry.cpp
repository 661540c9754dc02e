// SPDX-License-Identifier: GPL-3.0-or-later
// The search window with channel lists, offscreen: the Channel lists window opened from the
// context menu shows the list the search goes through, and a rename there is followed by the
// settings' choice and the search; what is said of a list file on standard error is escaped;
// ">" and "<" say what they tune.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <iostream>
#include <sstream>

#include "channel_list_window/channel_lists_dialog.h"
#include "settings/search_options_store.h"
#include "support/ui_test_support.h"
#include "test_files.h"

using namespace velmora;
using velmora::test::Find;

namespace {

// Runs `use` on the list window that the menu item opens, once it has read its lists.
bool WithListsWindow(CVelmoraDlg& dialog, const std::function<void(CChannelListsDlg&)>& use) {
  // Stays false unless the timer finds the list window, so a caller's QVERIFY fails when the menu
  // item opens nothing or something else.
  bool seen = false;
  // Queued before the trigger below, because a modal window runs its own event loop and holds that
  // call until it closes. The timer fires inside that loop, and the references it captures are
  // still alive then.
  QTimer::singleShot(0, [&] {
    auto* lists = qobject_cast<CChannelListsDlg*>(QApplication::activeModalWidget());
    if (lists == nullptr) return;
    seen = true;
    // An enabled OK button is the sign that the lists are read. After 10 seconds without it the
    // window is closed, as otherwise trigger() would never return and the test would hang.
    if (!QTest::qWaitFor([lists] { return Find<QPushButton>(*lists, "IDOK")->isEnabled(); }, 10000)) return lists->reject();
    use(*lists);
  });
  dialog.ChannelListsAction()->trigger();
  return seen;
}

// What is written on std::cerr while one lives.
class CapturedStderr {
 public:
  // m_text is declared before m_old, so its buffer exists by the time std::cerr is pointed at it.
  // The call hands back the previous buffer, which is kept for the destructor.
  CapturedStderr() : m_old(std::cerr.rdbuf(m_text.rdbuf())) {}
  // Must run before m_text is destroyed, or std::cerr would go on writing to a dead buffer. A
  // destructor's body runs before its members go, which gives that order.
  ~CapturedStderr() { std::cerr.rdbuf(m_old); }
  std::string Text() const { return m_text.str(); }

 private:
  std::ostringstream m_text;
  std::streambuf* m_old;
};

}  // namespace

// Each test writes its list file and the choice of it first and opens the window after that, so
// the window starts from the stored choice as it would in a new session.
class TestChannelListsEntry : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void menuItem_opensTheEditorOnTheSearchedList_andARenameIsFollowed() {
    velmora::test::WindowFixture f;
    // Puts the lists' folder inside the fixture's temporary folder, so the rename below never
    // reaches the user's own lists. It has to be set before the window looks for the folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(f.dir.path()));
    const QString folder = f.dir.filePath(QCoreApplication::applicationName() + QStringLiteral("/channels"));
    QVERIFY(QDir().mkpath(folder));
    const QString old = folder + QStringLiteral("/old.csv");
    QVERIFY(velmora::test::WriteFile(old, "frequency_khz,name,enabled,group\n433100,Gate,1,\n"));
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
        // The name question is modal above the list window, so it is now the active modal widget.
        // The timer was queued before the click on Rename for the same reason as in
        // WithListsWindow.
        auto* ask = QApplication::activeModalWidget();
        QVERIFY(ask != nullptr);
        // Selects the whole old name, so that the typed text replaces it and the result is "new",
        // not a mix of both.
        QTest::keyClick(ask, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(ask->focusWidget(), QStringLiteral("new"));
        QTest::keyClick(ask->focusWidget(), Qt::Key_Return);
      });
      // The click returns only when the question has been answered, so OK is pressed after the
      // rename.
      Find<QPushButton>(lists, "IDC_RENAME_LIST")->click();
      Find<QPushButton>(lists, "IDOK")->click();
    }));
    QTRY_VERIFY(QFile::exists(folder + QStringLiteral("/new.csv")));
    QVERIFY(!QFile::exists(old));
    // A second store on the same ini file shows what was really saved, not what the window's own
    // store holds in memory.
    SettingsStore reader(SettingsStore::IniFile{f.path});
    QCOMPARE(ReadChannelListChoice(reader).path, folder + QStringLiteral("/new.csv"));
    QTRY_COMPARE(f.dialog->findChild<QLineEdit*>(QStringLiteral("IDC_FREQ_START"))->toolTip(),
                 QStringLiteral("The search goes through the channel list %1").arg(QDir::toNativeSeparators(folder + QStringLiteral("/new.csv"))));
  }

  void listMessagesOnStderr_areEscapedForTheTerminal() {
    velmora::test::WindowFixture f;
    // A path and a bad line that would set the terminal's title and clear it.
    const QString path = f.dir.filePath(QStringLiteral("evil\x1b]0;owned\x07.csv"));
    QVERIFY(velmora::test::WriteFile(path, "frequency_khz,name,enabled,group\n433100,Gate\n\x1b[2Jbad,B\n"));
    QVERIFY(WriteChannelListChoice(*f.store, ChannelListChoice{true, path}));
    // Has to live before Open(), which starts the reading of the list. Declared after the fixture,
    // it is destroyed first and std::cerr is restored before the window goes.
    CapturedStderr captured;
    QVERIFY(f.Open());
    QTRY_VERIFY(captured.Text().find("skipped") != std::string::npos);
    const std::string text = captured.Text();
    // The doubled backslashes stand for single ones: the control byte 0x1b has to arrive as the
    // four visible characters \x1b.
    QVERIFY2(text.find("evil\\x1b]0;owned\\x07.csv line 3: \"\\x1b[2Jbad\"") != std::string::npos, text.c_str());
    QVERIFY(text.find('\x1b') == std::string::npos);
    QVERIFY(text.find('\x07') == std::string::npos);
  }

  void tuneButtons_sayNextAndPreviousChannel_onlyWhileAListIsSearched_data() {
    QTest::addColumn<bool>("list");
    QTest::addColumn<QString>("up");
    QTest::addColumn<QString>("down");
    QTest::newRow("range") << false << "Tune one step up" << "Tune one step down";
    QTest::newRow("list") << true << "Tune the next channel of the list" << "Tune the previous channel of the list";
  }
  void tuneButtons_sayNextAndPreviousChannel_onlyWhileAListIsSearched() {
    QFETCH(bool, list);
    QFETCH(QString, up);
    QFETCH(QString, down);
    velmora::test::WindowFixture f;
    const QString path = f.dir.filePath(QStringLiteral("l.csv"));
    QVERIFY(velmora::test::WriteFile(path, "frequency_khz,name,enabled,group\n433100,Gate\n"));
    // Both rows store the same path and differ only in the flag, so the "range" row also shows
    // that a stored path alone does not make the search use the list.
    QVERIFY(WriteChannelListChoice(*f.store, ChannelListChoice{list, path}));
    QVERIFY(f.Open());
    auto* start = f.dialog->findChild<QLineEdit*>(QStringLiteral("IDC_FREQ_START"));
    // The start frequency is locked while a list is searched, so its state tells when the window
    // has taken up the choice. The tooltips are compared only after that.
    QTRY_COMPARE(start->isEnabled(), !list);
    for (const auto& [name, said] : {std::pair{"IDC_TUNE_UP", up}, std::pair{"IDC_TUNE_DOWN", down}}) {
      auto* button = Find<QPushButton>(*f.dialog, name);
      QCOMPARE(button->toolTip(), said);
      // The accessible name must change along with the tooltip, or a screen reader would announce
      // a step where the button goes to a channel.
      QCOMPARE(button->accessibleName(), said);
    }
  }
};

QTEST_MAIN(TestChannelListsEntry)
#include "tst_channel_lists_entry.moc"
