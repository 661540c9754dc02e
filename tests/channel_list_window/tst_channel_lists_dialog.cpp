// SPDX-License-Identifier: GPL-3.0-or-later
// The Channel lists window offscreen, over real list files in a private channels folder and
// the real list worker: each action and what OK writes, Cancel and a bad kHz writing nothing,
// lists made, renamed and deleted, import and export, a list not read whole kept as it is, and
// the keyboard.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "channel_list_window/channel_lists_dialog.h"
#include "channels/channel_list_file.h"
#include "session/channel_list_worker.h"
#include "../channels/channel_test_support.h"
#include "test_files.h"

using namespace velmora;
using velmora::test::Describe;

namespace {

// Drives the window by keys, clicks and cell texts, then compares the files on disk with what each
// test expects. A test makes a Fixture, puts its list files in place before Open, edits, and
// presses OK; until then the edits live in the window alone. The worker reads and writes while the
// event loop runs, so the helpers wait for the window to settle before a test looks at the result.
// The program name below is part of the folder's path, so the Fixture and the window must be given
// the same one.
constexpr char kProgram[] = "tst_channel_lists_dialog";
// Out of frequency order, with one channel off and one without a group, so that sorting, moving
// and switching all leave a trace. It is also in the exact form the window writes, which lets a
// test compare bytes after a rewrite.
constexpr char kThree[] =
    "frequency_khz,name,enabled,group\n433100,A,1,x\n433000,B,1,\n433050,C,0,y\n";

// A private channels folder, the worker and the window, read and ready.
struct Fixture {
  // The order of these members matters: they are destroyed from the last to the first, so the
  // window goes before the worker it was given, and the folder goes after both.
  QTemporaryDir home;
  ChannelListWorker worker;
  std::unique_ptr<CChannelListsDlg> dialog;
  QString answerName;              // what the name question answers
  QString importFrom;              // what Import asks for
  std::pair<QString, bool> exportTo;  // and Export

  Fixture() {
    // Set before the window is made, so that it looks for lists in the temporary folder and not in
    // the user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QDir().mkpath(Folder());
  }
  QString Folder() const { return home.filePath(QStringLiteral("%1/channels").arg(QLatin1String(kProgram))); }
  QString ListPath(const QString& name) const { return Folder() + QLatin1Char('/') + name + QStringLiteral(".csv"); }
  void Put(const QString& name, const QByteArray& text) const { QVERIFY(velmora::test::WriteFile(ListPath(name), text)); }
  QByteArray Bytes(const QString& path) const { return velmora::test::ReadAll(path); }
  // Gives one line of text a channel: 433050,C,0,y reads as "433050 off 'C' [y]", and a channel
  // that is on has no word for it.
  QStringList Read(const QString& name) const { return Describe(ReadChannelList(ListPath(name)).channels); }

  // Call after Put, since the lists are read from here on. shown is the path of the list to start
  // with; left empty, the window chooses.
  bool Open(const QString& shown = QString()) {
    CChannelListsDlg::Questions questions;
    // The answers are read when the question comes up, not now, so a test can change answerName
    // between two clicks. No real question window opens, which would block the test.
    questions.listName = [this](QWidget*, const QString&, const QString&) { return answerName; };
    questions.importFrom = [this](QWidget*) { return importFrom; };
    questions.exportTo = [this](QWidget*) { return exportTo; };
    dialog = std::make_unique<CChannelListsDlg>(worker, QString::fromLatin1(kProgram), shown, questions);
    dialog->show();
    // Focus and shortcuts work only in an active window, so the keyboard tests cannot go on
    // without this.
    if (!QTest::qWaitForWindowActive(dialog.get())) return false;
    return Settled();
  }
  // Waits until the window has its lists and the chosen one is read.
  bool Settled() {
    // Both are needed: OK must be enabled, and the status must no longer say that a list is being
    // read.
    return QTest::qWaitFor([this] { return Button("IDOK")->isEnabled() && !Status().startsWith(QStringLiteral("Reading")); },
                           10000);
  }
  QTableWidget* Table() const { return dialog->findChild<QTableWidget*>(QStringLiteral("IDC_CHANNEL_TABLE")); }
  QComboBox* Chooser() const { return dialog->findChild<QComboBox*>(QStringLiteral("IDC_LIST_CHOICE")); }
  QPushButton* Button(const char* name) const { return dialog->findChild<QPushButton*>(QString::fromLatin1(name)); }
  QString Status() const { return dialog->findChild<QLabel*>(QStringLiteral("IDC_LIST_STATUS"))->text(); }
  // Sets the text without opening an editor. The row must exist already, because item() gives null
  // for a cell without an item.
  void SetCell(int row, int column, const QString& text) const { Table()->item(row, column)->setText(text); }
  // OK, and whether the window closed accepted once the worker answered.
  bool PressOk() {
    Button("IDOK")->click();
    // The wait ends both ways: the window closed, or it stayed open and OK is enabled again. The
    // last two checks tell these apart, and a window closed by Cancel does not count as saved.
    return QTest::qWaitFor([this] { return !dialog->isVisible() || Button("IDOK")->isEnabled(); }, 10000) &&
           !dialog->isVisible() && dialog->result() == QDialog::Accepted;
  }
  // The same, saying what the window said when it stayed open.
  bool Saved() {
    const bool saved = PressOk();
    if (!saved) qWarning("the window said: %s", qPrintable(Status()));
    return saved;
  }
};

enum class Action { Add, Remove, MoveUp, MoveDown, Sort, SwitchOff, Rename };

}  // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template, which must be
// done at global scope.
Q_DECLARE_METATYPE(Action)

class TestChannelListsDialog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QCoreApplication::setApplicationName(QString::fromLatin1(kProgram)); }

  void action_thenOk_writesTheTableToTheListFile_data() {
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("row");  // the current row, by keyboard
    QTest::addColumn<QStringList>("saved");
    // A new channel is on, with no name and no group, and goes to row 1, straight after the
    // current row 0.
    QTest::newRow("Insert adds after the current row")
        << Action::Add << 0 << QStringList{"433100 'A' [x]", "145500 '' []", "433000 'B' []", "433050 off 'C' [y]"};
    QTest::newRow("Delete removes the current row")
        << Action::Remove << 1 << QStringList{"433100 'A' [x]", "433050 off 'C' [y]"};
    QTest::newRow("Ctrl+Up moves it up")
        << Action::MoveUp << 2 << QStringList{"433100 'A' [x]", "433050 off 'C' [y]", "433000 'B' []"};
    QTest::newRow("Ctrl+Down moves it down")
        << Action::MoveDown << 0 << QStringList{"433000 'B' []", "433100 'A' [x]", "433050 off 'C' [y]"};
    // The name, the group and the off switch must travel with the frequency: C stays off in its
    // new place.
    QTest::newRow("sort by frequency keeps each channel whole")
        << Action::Sort << 0 << QStringList{"433000 'B' []", "433050 off 'C' [y]", "433100 'A' [x]"};
    QTest::newRow("Space switches the channel off")
        << Action::SwitchOff << 0 << QStringList{"433100 off 'A' [x]", "433000 'B' []", "433050 off 'C' [y]"};
    // A comma and quotes in a name need quoting in the file, so reading the same name back tests
    // the writing as well.
    QTest::newRow("name typed") << Action::Rename << 1 << QStringList{"433100 'A' [x]", "433000 'Gate, \"2\"' []", "433050 off 'C' [y]"};
  }
  void action_thenOk_writesTheTableToTheListFile() {
    QFETCH(Action, action);
    QFETCH(int, row);
    QFETCH(QStringList, saved);
    Fixture f;
    f.Put(QStringLiteral("three"), kThree);
    QVERIFY(f.Open());
    QTableWidget* table = f.Table();
    QCOMPARE(table->rowCount(), 3);
    table->setFocus();
    // Space acts on the box in column 0; the other keys are pressed from the kHz column.
    table->setCurrentCell(row, action == Action::SwitchOff ? 0 : 1);
    switch (action) {
      case Action::Add:
        QTest::keyClick(table, Qt::Key_Insert);
        // Typing before the editor has the focus would send the digits to the table itself.
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() != table; }, 2000));  // the kHz editor
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("145500"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // ends the cell, not the window
        // Once the focus is back on the table, the cell has taken its text and OK can save it.
        QTRY_COMPARE(QApplication::focusWidget(), table);
        QVERIFY(f.dialog->isVisible());
        break;
      case Action::Remove: QTest::keyClick(table, Qt::Key_Delete); break;
      case Action::MoveUp: QTest::keyClick(table, Qt::Key_Up, Qt::ControlModifier); break;
      case Action::MoveDown: QTest::keyClick(table, Qt::Key_Down, Qt::ControlModifier); break;
      case Action::Sort: f.Button("IDC_SORT_CHANNELS")->click(); break;
      case Action::SwitchOff: QTest::keyClick(table, Qt::Key_Space); break;
      // Types into the fixed row 1, column 2, the name; the table's row for this action has to be
      // 1 as well.
      case Action::Rename: f.SetCell(1, 2, QStringLiteral("Gate, \"2\"")); break;
    }
    QVERIFY(f.Saved());
    QCOMPARE(f.Read(QStringLiteral("three")), saved);
  }

  // The Priority column (the table's last) by keyboard: Space on a row's box, or a key that
  // moves the row; what OK writes, byte for byte.
  void priority_isOneChannelAList_andWrittenAsItsColumn_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("after");
    const QByteArray header = "frequency_khz,name,enabled,group,priority\n";
    // Lines without the mark keep their four fields: only B's grows, with an empty group before
    // the 1.
    QTest::newRow("Space marks a channel: the column is added, on its line only")
        << QByteArray(kThree) << 1 << int(Qt::Key_Space)
        << header + "433100,A,1,x\n433000,B,1,,1\n433050,C,0,y\n";
    QTest::newRow("marking another clears the first")
        << header + "433100,A,1,x,1\n433000,B,1,\n433050,C,0,y\n" << 2 << int(Qt::Key_Space)
        << header + "433100,A,1,x\n433000,B,1,\n433050,C,0,y,1\n";
    QTest::newRow("marking one of a file's two marks leaves only it")
        << header + "433100,A,1,x,1\n433000,B,1,,1\n433050,C,0,y\n" << 2 << int(Qt::Key_Space)
        << header + "433100,A,1,x\n433000,B,1,\n433050,C,0,y,1\n";
    // The column goes from the header too, which gives back kThree byte for byte.
    QTest::newRow("clearing the only mark writes the list without the column")
        << header + "433100,A,1,x\n433000,B,1,,1\n433050,C,0,y\n" << 1 << int(Qt::Key_Space) << QByteArray(kThree);
    // Two marks are put right only when a mark is changed; deleting C must not touch those of A
    // and B.
    QTest::newRow("an edit elsewhere keeps a file's two marks")
        << header + "433100,A,1,x,1\n433000,B,1,,1\n433050,C,0,y\n" << 2 << int(Qt::Key_Delete)
        << header + "433100,A,1,x,1\n433000,B,1,,1\n";
    QTest::newRow("the mark moves with its channel")
        << header + "433100,A,1,x\n433000,B,1,,1\n433050,C,0,y\n" << 1 << int(Qt::Key_Up)
        << header + "433000,B,1,,1\n433100,A,1,x\n433050,C,0,y\n";
  }
  void priority_isOneChannelAList_andWrittenAsItsColumn() {
    QFETCH(QByteArray, before);
    QFETCH(int, row);
    QFETCH(int, key);
    QFETCH(QByteArray, after);
    Fixture f;
    f.Put(QStringLiteral("three"), before);
    QVERIFY(f.Open());
    QTableWidget* table = f.Table();
    // Guards the column number used below: Priority is found as the last column, not by a fixed
    // number.
    QCOMPARE(table->horizontalHeaderItem(table->columnCount() - 1)->text(), QStringLiteral("Priority"));
    table->setFocus();
    table->setCurrentCell(row, table->columnCount() - 1);
    // Up needs Ctrl to move the channel; alone it would only move the current cell.
    QTest::keyClick(table, Qt::Key(key), key == Qt::Key_Up ? Qt::ControlModifier : Qt::NoModifier);
    QVERIFY(f.Saved());
    QCOMPARE(f.Bytes(f.ListPath(QStringLiteral("three"))), after);
  }

  // A column the table does not show (another program's, or the user's own) stays in the file
  // through the edits, each field on its channel's line.
  void columnsNotShown_areKeptThroughEdits_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("after");
    const QByteArray header = "frequency_khz,name,enabled,group,notes\n";
    // C has no notes, and its line stays that short instead of gaining an empty field.
    QTest::newRow("Ctrl+Up: the field moves with its channel")
        << 1 << 1 << int(Qt::Key_Up) << header + "433000,B,1,,\"a, b\"\n433100,A,1,x,north\n433050,C,0,y\n";
    QTest::newRow("Delete: the field goes with its channel")
        << 0 << 1 << int(Qt::Key_Delete) << header + "433000,B,1,,\"a, b\"\n433050,C,0,y\n";
    // With priority put before notes, A's line needs an empty field, "x,,north", or north would
    // land under priority. C has no notes, so its line ends at the 1.
    QTest::newRow("Space on Priority: its column comes before the others")
        << 2 << 4 << int(Qt::Key_Space)
        << QByteArray("frequency_khz,name,enabled,group,priority,notes\n433100,A,1,x,,north\n433000,B,1,,,\"a, b\"\n"
                      "433050,C,0,y,1\n");
  }
  void columnsNotShown_areKeptThroughEdits() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(QByteArray, after);
    Fixture f;
    // One note holds a comma and is quoted, so a rewrite that split lines at bare commas would
    // show.
    f.Put(QStringLiteral("noted"), "frequency_khz,name,enabled,group,notes\n433100,A,1,x,north\n433000,B,1,,\"a, b\"\n"
                                   "433050,C,0,y\n");
    QVERIFY(f.Open());
    QTableWidget* table = f.Table();
    QCOMPARE(table->rowCount(), 3);
    QVERIFY2(f.Button("IDC_ADD_CHANNEL")->isEnabled(), qPrintable(f.Status()));  // read whole: editable
    table->setFocus();
    table->setCurrentCell(row, column);
    QTest::keyClick(table, Qt::Key(key), key == Qt::Key_Up ? Qt::ControlModifier : Qt::NoModifier);
    QVERIFY(f.Saved());
    QCOMPARE(f.Bytes(f.ListPath(QStringLiteral("noted"))), after);
  }

  void cancel_andOkWithoutEdits_leaveTheFileAsItWas_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("Cancel after edits") << true;
    QTest::newRow("OK with nothing edited") << false;
  }
  void cancel_andOkWithoutEdits_leaveTheFileAsItWas() {
    QFETCH(bool, cancel);
    Fixture f;
    // Spaces and an old CR LF: a rewrite would show.
    const QByteArray text = "frequency_khz,name,enabled,group\r\n433100, A ,1,x\r\n433000,B\r\n";
    f.Put(QStringLiteral("kept"), text);
    QVERIFY(f.Open());
    if (cancel) {
      f.Table()->setCurrentCell(0, 1);
      // Row 0 is removed and a row added, so there really are edits for Cancel to throw away.
      f.Button("IDC_REMOVE_CHANNEL")->click();
      f.Button("IDC_ADD_CHANNEL")->click();
      QTest::keyClick(f.dialog.get(), Qt::Key_Escape);  // closes the kHz editor
      QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
      QVERIFY(!f.dialog->isVisible());
      QCOMPARE(f.dialog->result(), QDialog::Rejected);
    } else {
      // OK has to close the window as accepted here, yet write nothing.
      QVERIFY(f.Saved());
    }
    QTest::qWait(50);  // a write sent anyway would land on the worker by now
    // Compared as bytes: the same channels written anew would lose the spaces and the CR LF.
    QCOMPARE(f.Bytes(f.ListPath(QStringLiteral("kept"))), text);
  }

  void badKHz_isSaidWithItsRow_andNothingIsSaved_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("said");
    // The message counts rows from 1, so the cell in row 1 of the table is "Row 2".
    QTest::newRow("letters") << "abc" << "Row 2: \"abc\" is not a whole number of kHz.";
    QTest::newRow("a fraction") << "433.5" << "Row 2: \"433.5\" is not a whole number of kHz.";
    // 99999999999 is above 4294967295, the most 32 bits hold, and must be refused rather than
    // wrapped round to some other frequency.
    QTest::newRow("beyond 32 bits") << "99999999999" << "Row 2: \"99999999999\" is not a whole number of kHz.";
    QTest::newRow("empty") << "" << "Row 2 has no frequency: type its kHz, or remove the row.";
  }
  void badKHz_isSaidWithItsRow_andNothingIsSaved() {
    QFETCH(QString, typed);
    QFETCH(QString, said);
    Fixture f;
    f.Put(QStringLiteral("three"), kThree);
    QVERIFY(f.Open());
    f.SetCell(1, 1, typed);
    // Puts the current cell elsewhere first, so the checks below prove that OK took it back to the
    // bad cell.
    f.Table()->setCurrentCell(0, 2);
    f.Button("IDOK")->click();
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.Status(), said);
    QCOMPARE(f.Table()->currentRow(), 1);
    QCOMPARE(f.Table()->currentColumn(), 1);
    QCOMPARE(f.Bytes(f.ListPath(QStringLiteral("three"))), QByteArray(kThree));
    // Sort and switching lists refuse too, and keep what was typed.
    f.Button("IDC_SORT_CHANNELS")->click();
    // Had the sort gone ahead, this row could now hold another channel, or the typed text could be
    // gone.
    QCOMPARE(f.Table()->item(1, 1)->text(), typed);
    // Fixed, it saves.
    f.SetCell(1, 1, QStringLiteral("433001"));
    QVERIFY(f.Saved());
    QCOMPARE(f.Read(QStringLiteral("three")).at(1), QStringLiteral("433001 'B' []"));
  }

  void lists_madeRenamedAndDeleted_onlyOnOk() {
    Fixture f;
    f.Put(QStringLiteral("a"), kThree);
    f.Put(QStringLiteral("b"), "frequency_khz,name,enabled,group\n145000,Rep,1,\n");
    // b is asked for by its path; without that, the check of the chosen name would not show that
    // the request was followed.
    QVERIFY(f.Open(f.ListPath(QStringLiteral("b"))));
    QCOMPARE(f.Chooser()->currentText(), QStringLiteral("b"));
    QCOMPARE(f.Chooser()->count(), 2);

    // b renamed to c, a deleted, d made with one channel, all waiting for OK.
    f.answerName = QStringLiteral("c");
    f.Button("IDC_RENAME_LIST")->click();
    QCOMPARE(f.Chooser()->currentText(), QStringLiteral("c"));
    // The chooser holds a and the renamed b; index 0 is a, as its three rows confirm below.
    f.Chooser()->setCurrentIndex(0);
    QVERIFY(f.Settled());
    QCOMPARE(f.Table()->rowCount(), 3);
    f.Button("IDC_DELETE_LIST")->click();
    f.answerName = QStringLiteral("c");  // taken
    f.Button("IDC_NEW_LIST")->click();
    // The name is taken by a rename that is still waiting, though no c.csv exists yet.
    QCOMPARE(f.Status(), QStringLiteral("There is a list named c already."));
    f.answerName = QStringLiteral("a");  // still on disk until OK
    f.Button("IDC_NEW_LIST")->click();
    // A deleted list keeps its name until OK, since its file is still there.
    QCOMPARE(f.Status(), QStringLiteral("There is a list named a already."));
    // A name with a path in it would put the file outside the channels folder.
    f.answerName = QStringLiteral("../x");
    f.Button("IDC_NEW_LIST")->click();
    QVERIFY(f.Status().contains(QStringLiteral("cannot be a list's name")));
    f.answerName = QStringLiteral("d");
    f.Button("IDC_NEW_LIST")->click();
    QCOMPARE(f.Chooser()->currentText(), QStringLiteral("d"));
    QCOMPARE(f.Table()->rowCount(), 0);
    f.Button("IDC_ADD_CHANNEL")->click();
    // The text goes straight into the new row while the kHz editor from Add is still open; the
    // Escape below closes that editor without its own text replacing 446006.
    f.SetCell(0, 1, QStringLiteral("446006"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Checked just before OK: the deleted list is still on disk and the new one is not there yet.
    QVERIFY(QFile::exists(f.ListPath(QStringLiteral("a"))));
    QVERIFY(!QFile::exists(f.ListPath(QStringLiteral("d"))));

    QVERIFY(f.Saved());
    // The folder as a whole is compared, so a b.csv left by the rename or an a.csv not deleted
    // would show.
    QCOMPARE(QDir(f.Folder()).entryList(QDir::Files, QDir::Name), (QStringList{"c.csv", "d.csv"}));
    QCOMPARE(f.Read(QStringLiteral("c")), QStringList{"145000 'Rep' []"});
    QCOMPARE(f.Read(QStringLiteral("d")), QStringList{"446006 '' []"});
    // PathNow turns a path from before OK into the present one: b's leads to c, and the deleted
    // a's gives an empty text.
    QCOMPARE(f.dialog->PathNow(f.ListPath(QStringLiteral("b"))), f.ListPath(QStringLiteral("c")));
    QCOMPARE(f.dialog->PathNow(f.ListPath(QStringLiteral("a"))), QString());
    QVERIFY(!f.dialog->Rewritten(f.ListPath(QStringLiteral("b"))));  // renamed, not written
  }

  void ok_saysWhatFailed_andStaysOpen() {
    Fixture f;
    f.Put(QStringLiteral("a"), kThree);
    QVERIFY(f.Open());
    f.answerName = QStringLiteral("b");
    f.Button("IDC_RENAME_LIST")->click();
    // The order matters: the window has accepted the name b by now, so the clash can only come out
    // when OK does the renaming.
    f.Put(QStringLiteral("b"), "someone else's\n");  // appears meanwhile
    QVERIFY(!f.PressOk());
    QVERIFY(f.dialog->isVisible());
    QVERIFY2(f.Status().contains(QStringLiteral("not renamed")), qPrintable(f.Status()));
    // Neither side may lose data: the other file is not overwritten, and the list stays whole
    // under its old name.
    QCOMPARE(f.Bytes(f.ListPath(QStringLiteral("b"))), QByteArray("someone else's\n"));
    QCOMPARE(f.Bytes(f.ListPath(QStringLiteral("a"))), QByteArray(kThree));
  }

  void import_addsTheChannels_andExport_writesTheTable() {
    Fixture f;
    f.Put(QStringLiteral("a"), "frequency_khz,name,enabled,group\n433100,A,1,x\n");
    const QString plain = f.home.filePath(QStringLiteral("plain.txt"));
    // 145.500 MHz becomes 145500 kHz and the bare 446006 is taken as kHz. With the one channel
    // already there, that makes three rows, and the middle line is skipped.
    QVERIFY(velmora::test::WriteFile(plain, "145.500 MHz\nnonsense\n446006\n"));
    QVERIFY(f.Open());
    f.importFrom = plain;
    f.Button("IDC_IMPORT_CHANNELS")->click();
    QVERIFY(QTest::qWaitFor([&] { return f.Table()->rowCount() == 3; }, 10000));
    QVERIFY2(f.Status().startsWith(QStringLiteral("2 channels of")), qPrintable(f.Status()));
    QVERIFY(f.Status().contains(QStringLiteral("line 2")));  // the bad line is said

    // With true beside the path, the file comes out in the Chirp format, as reading it back shows.
    f.exportTo = {f.home.filePath(QStringLiteral("out.csv")), true};
    f.Button("IDC_EXPORT_CHANNELS")->click();
    QVERIFY(QTest::qWaitFor([&] { return f.Status().contains(QStringLiteral("exported")); }, 10000));
    // Export writes at once, without OK, and takes the table as it stands: all three channels, two
    // of them not yet saved.
    const ChannelListReading exported = ReadChannelList(f.exportTo.first);
    QCOMPARE(exported.format, ChannelListFormat::Chirp);
    QCOMPARE(exported.channels.size(), 3);
    QCOMPARE(f.Bytes(f.ListPath(QStringLiteral("a"))),
             QByteArray("frequency_khz,name,enabled,group\n433100,A,1,x\n"));  // not before OK
    QVERIFY(f.Saved());
    QCOMPARE(f.Read(QStringLiteral("a")), (QStringList{"433100 'A' [x]", "145500 '' []", "446006 '' []"}));
  }

  void listNotReadWhole_isShownButNotEdited_data() {
    QTest::addColumn<QByteArray>("text");
    // Both rows leave one channel to show: here the good line before the bad one, below the single
    // bookmark, whose frequency is in Hz.
    QTest::newRow("a bad line") << QByteArray("frequency_khz,name,enabled,group\n433100,A\nbad,B\n");
    QTest::newRow("gqrx's bookmarks")
        << QByteArray("# Frequency ; Name ; Modulation ; Bandwidth ; Tags\n 433100000 ; A ; FM ; 10000 ; Untagged\n");
  }
  void listNotReadWhole_isShownButNotEdited() {
    QFETCH(QByteArray, text);
    Fixture f;
    f.Put(QStringLiteral("odd"), text);
    QVERIFY(f.Open());
    QCOMPARE(f.Table()->rowCount(), 1);
    QVERIFY(f.Status().startsWith(QStringLiteral("This list cannot be changed here")));
    QVERIFY(!f.Button("IDC_ADD_CHANNEL")->isEnabled());
    QVERIFY(!f.Button("IDC_IMPORT_CHANNELS")->isEnabled());
    // Export stays open because it only reads the table.
    QVERIFY(f.Button("IDC_EXPORT_CHANNELS")->isEnabled());
    QVERIFY(!(f.Table()->item(0, 1)->flags() & Qt::ItemIsEditable));
    // The key is tried as well as the button, since a disabled button alone would not stop it.
    QTest::keyClick(f.Table(), Qt::Key_Delete);
    QCOMPARE(f.Table()->rowCount(), 1);
    // OK still closes the window; a rewrite here would lose whatever was not read.
    QVERIFY(f.Saved());
    QCOMPARE(f.Bytes(f.ListPath(QStringLiteral("odd"))), text);
  }

  void offeredHits_goIntoTheChosenList_eachFrequencyOnce() {
    Fixture f;
    f.Put(QStringLiteral("a"), "frequency_khz,name,enabled,group\n433100,Gate,1,\n");
    QVERIFY(f.Open());
    // The button shows only once there are hits to offer.
    QVERIFY(!f.Button("IDC_ADD_HITS")->isVisible());
    // Of these four, 433100 is in the list and the second 145500 repeats the first, so 2 are added
    // and 2 counted as already there.
    f.dialog->OfferFrequencies({433100, 145500, 145500, 446006});
    QVERIFY(f.Button("IDC_ADD_HITS")->isVisible());
    // An existing list: what it holds already is not added again, nor twice what was offered twice.
    f.Table()->setFocus();
    QTest::keyClick(f.Table(), Qt::Key_H, Qt::AltModifier);  // the window's keys work from the table too
    QTRY_COMPARE(f.Status(), QStringLiteral("2 channels added; 2 of the hits' frequencies were in the list already."));
    // A second press adds nothing: the list stays at its one channel and the two new ones.
    f.Button("IDC_ADD_HITS")->click();
    QCOMPARE(f.Table()->rowCount(), 3);
    // A new list gets them all once.
    f.answerName = QStringLiteral("found");
    f.Button("IDC_NEW_LIST")->click();
    f.Button("IDC_ADD_HITS")->click();
    QVERIFY(f.Saved());
    // Added channels get the group hits, while the existing 433100 keeps its name and its empty
    // group.
    QCOMPARE(f.Read(QStringLiteral("a")), (QStringList{"433100 'Gate' []", "145500 '' [hits]", "446006 '' [hits]"}));
    QCOMPARE(f.Read(QStringLiteral("found")), (QStringList{"433100 '' [hits]", "145500 '' [hits]", "446006 '' [hits]"}));
  }

  void keyboard_tabLeavesTheTable_everyButtonHasItsOwnMnemonic() {
    Fixture f;
    f.Put(QStringLiteral("three"), kThree);
    QVERIFY(f.Open());
    f.Table()->setFocus();
    // Tab must leave the table instead of stepping through its cells, or a keyboard user could not
    // get out.
    QTest::keyClick(f.Table(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != f.Table());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);  // "&Channels:"
    QCOMPARE(QApplication::focusWidget(), f.Table());

    QStringList mnemonics;
    for (const QPushButton* button : f.dialog->findChildren<QPushButton*>()) {
      const QString text = button->text();
      // These two carry no mnemonic of their own to check: Enter and Escape are the usual keys for
      // them.
      if (button->objectName() == QStringLiteral("IDOK") || button->objectName() == QStringLiteral("IDCANCEL")) continue;
      const qsizetype amp = text.indexOf(QLatin1Char('&'));
      QVERIFY2(amp >= 0, qPrintable(text));
      // Lower case, because Alt with a letter does not tell the cases apart: "&Add" and "&add"
      // would clash.
      mnemonics << text.mid(amp + 1, 1).toLower();
    }
    mnemonics << QStringLiteral("l") << QStringLiteral("c");  // the two labels
    QStringList unique = mnemonics;
    unique.removeDuplicates();
    // Any letter used twice makes the list without duplicates shorter than the full one.
    QCOMPARE(unique.size(), mnemonics.size());
    // Neither widget has a caption of its own, so a screen reader depends on these names.
    QCOMPARE(f.Table()->accessibleName(), QStringLiteral("Channels"));
    QCOMPARE(f.Chooser()->accessibleName(), QStringLiteral("List"));
  }
};

// Makes a full QApplication, which widgets need; the guiless main used for tests without windows
// would not do.
QTEST_MAIN(TestChannelListsDialog)
#include "tst_channel_lists_dialog.moc"
