// SPDX-License-Identifier: GPL-3.0-or-later
// Typing into the Search options window, offscreen: a number typed past a field's highest value
// becomes the highest and the field says its range; a skipped list that is not one names its
// first bad entry beside the field and keeps OK greyed out; Browse... beside the recordings'
// folder fills the field with the folder chosen.
#include <QApplication>
#include <QDir>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include "options_window/search_options_dialog.h"
#include "support/ui_test_support.h"

using namespace velmora;
using velmora::test::Find;

class TestOptionsEntry : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void typedNumber_pastTheHighest_becomesTheHighest_andTheFieldSaysItsRange_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("note");  // empty: none shown
    QTest::newRow("hold level 40000") << "IDC_HOLD_LEVEL" << "40000" << 32767
                                      << "0 to 32767 (set to the highest)";
    QTest::newRow("hold level at its highest") << "IDC_HOLD_LEVEL" << "32767" << 32767 << "";
    QTest::newRow("hold level in range") << "IDC_HOLD_LEVEL" << "4000" << 4000 << "";
    QTest::newRow("hang time 12000 ms") << "IDC_HANG_TIME" << "12000" << 10000
                                        << "0 to 10000 ms (set to the highest)";
    QTest::newRow("longest hold 99999 s") << "IDC_LONGEST_HOLD" << "99999" << 3600
                                          << "0 (no limit) to 3600 s (set to the highest)";
    QTest::newRow("receiver delay 2500 ms") << "IDC_RECEIVER_DELAY" << "2500" << 2000
                                            << "0 to 2000 ms (set to the highest)";
    QTest::newRow("digits past 64 bits") << "IDC_HOLD_LEVEL" << "99999999999999999999" << 32767
                                         << "0 to 32767 (set to the highest)";
    QTest::newRow("letters are still refused") << "IDC_HOLD_LEVEL" << "12a" << 12 << "";
  }
  void typedNumber_pastTheHighest_becomesTheHighest_andTheFieldSaysItsRange() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, value);
    QFETCH(QString, note);
    CSearchOptionsDlg options(SearchOptions{});
    options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&options));
    auto* box = Find<QSpinBox>(options, qPrintable(field));
    auto* range = Find<QLabel>(options, qPrintable(field + QStringLiteral("_RANGE")));
    QVERIFY(box != nullptr && range != nullptr);
    QVERIFY(!box->accessibleDescription().isEmpty());
    QVERIFY(note.isEmpty() || note.startsWith(box->accessibleDescription() + QLatin1Char(' ')));
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(box->value(), value);
    QCOMPARE(range->isVisible(), !note.isEmpty());
    if (!note.isEmpty()) QCOMPARE(range->text(), note);
    QCOMPARE(options.Options().holdLevel, field == QLatin1String("IDC_HOLD_LEVEL") ? value : 1024);

    // Another value in range takes the line away again.
    box->setValue(1);
    QVERIFY(!range->isVisible());
  }

  void skippedList_namesItsFirstBadEntry_andKeepsOkGreyedOut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("note");  // empty: a list, OK can be pressed
    QTest::newRow("a list") << "433010, 433050," << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("a letter") << "433010,43x050,433090" << "\"43x050\" is not a frequency in kHz";
    QTest::newRow("a decimal point") << "433.5" << "\"433.5\" is not a frequency in kHz";
    QTest::newRow("the first of two") << "a, b" << "\"a\" is not a frequency in kHz";
    QTest::newRow("past 32 bits") << "1,2147483648" << "\"2147483648\" is not a frequency in kHz";
    // A list past 1000 is no bad list: its first 1000 are kept (tst_search_options_dialog).
  }
  void skippedList_namesItsFirstBadEntry_andKeepsOkGreyedOut() {
    QFETCH(QString, text);
    QFETCH(QString, note);
    SearchOptions start;
    start.skippedFrequencies = {433000};
    CSearchOptionsDlg options(start);
    options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&options));
    auto* list = Find<QLineEdit>(options, "IDC_SKIPPED_FREQUENCIES");
    auto* line = Find<QLabel>(options, "IDC_SKIPPED_FREQUENCIES_NOTE");
    list->setText(text);
    QCOMPARE(Find<QPushButton>(options, "IDOK")->isEnabled(), note.isEmpty());
    QCOMPARE(line->isVisible(), !note.isEmpty());
    QCOMPARE(line->text(), note);
    QCOMPARE(list->accessibleDescription(), note);
    if (!note.isEmpty()) QCOMPARE(options.Options().skippedFrequencies, std::vector<std::int32_t>{433000});

    // Mended: the line goes and OK comes back.
    list->setText(QStringLiteral("433020"));
    QVERIFY(!line->isVisible());
    QVERIFY(Find<QPushButton>(options, "IDOK")->isEnabled());
  }

  // Browse... asks for a folder from the one in the field (the home folder when it is empty)
  // and puts the answer in the field, which is what OK would save; giving up changes nothing.
  void browse_asksFromTheFieldsFolder_andPutsTheAnswerInTheField_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("answer");  // empty: the user gave up
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("result");
    QTest::newRow("empty field, a folder chosen") << "" << "/srv/rec" << QDir::homePath() << "/srv/rec";
    QTest::newRow("a folder in the field, another chosen") << " /home/u/rec " << "/home/u/rec 2" << "/home/u/rec"
                                                           << "/home/u/rec 2";
    QTest::newRow("gave up") << "/home/u/rec" << "" << "/home/u/rec" << "/home/u/rec";
    QTest::newRow("gave up with an empty field") << "" << "" << QDir::homePath() << "";
  }
  void browse_asksFromTheFieldsFolder_andPutsTheAnswerInTheField() {
    QFETCH(QString, field);
    QFETCH(QString, answer);
    QFETCH(QString, start);
    QFETCH(QString, result);
    CSearchOptionsDlg options(SearchOptions{});
    QStringList asked;
    QWidget* askedOver = nullptr;
    RecordOptions recording;
    recording.dir = field;
    options.AddRecordingRows(recording, QString(), [&](QWidget* parent, const QString& from) {
      askedOver = parent;
      asked << from;
      return answer;
    });
    options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&options));
    Find<QPushButton>(options, "IDC_BROWSE_RECORD_DIR")->click();
    QCOMPARE(asked, QStringList{start});
    QCOMPARE(askedOver, &options);
    QCOMPARE(options.Recording().dir, result);
    QCOMPARE(Find<QLineEdit>(options, "IDC_RECORD_DIR")->text().trimmed(), result);
  }

  // The folder's label still leads to the field; Tab goes from the field to Browse... and on to
  // the format, Shift+Tab back; Alt+B opens the question.
  void browse_sitsBetweenTheFolderAndTheFormat_inTabOrder() {
    CSearchOptionsDlg options(SearchOptions{});
    int asked = 0;
    options.AddRecordingRows(RecordOptions{}, QString(), [&](QWidget*, const QString&) {
      ++asked;
      return QString();
    });
    options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&options));
    QApplication::setActiveWindow(&options);
    auto* field = Find<QLineEdit>(options, "IDC_RECORD_DIR");
    auto* browse = Find<QPushButton>(options, "IDC_BROWSE_RECORD_DIR");
    QVERIFY(field != nullptr && browse != nullptr);
    QTest::keyClick(&options, Qt::Key_O, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), browse);
    QTest::keyClick(browse, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>(options, "IDC_RECORD_FORMAT"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), browse);
    QTest::keyClick(&options, Qt::Key_B, Qt::AltModifier);
    QTRY_COMPARE(asked, 1);  // a mnemonic clicks the button with its press shown first
  }
};

QTEST_MAIN(TestOptionsEntry)
#include "tst_options_entry.moc"
