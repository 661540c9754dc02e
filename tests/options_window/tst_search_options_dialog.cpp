// SPDX-License-Identifier: GPL-3.0-or-later
// The search options from the window's context menu, offscreen: the menu's items, the options
// window's OK and Cancel, the skipped list's two items, and what each leaves in the store.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "fake_sound_input.h"
#include "session/level_notification_queue.h"
#include "options_window/search_options_dialog.h"
#include "settings/search_options_store.h"
#include "settings/settings_store.h"
#include "window/velmora_dialog.h"
#include "support/ui_test_support.h"

using namespace velmora;
using velmora::test::FakeSoundInput;
using velmora::test::Find;
using velmora::test::OpenWindow;
using velmora::test::PlayBlockAndWait;
using velmora::test::RecordingTuner;
using velmora::test::WithOptionsWindow;

namespace {

// The shared window fixture; a later run reads the options it saved.
struct Fixture : velmora::test::WindowFixture {
  SearchOptions Saved() const { return SavedOptions(); }
};

QPushButton* Button(const QWidget& window, const char* name) { return Find<QPushButton>(window, name); }

}  // namespace

class TestSearchOptionsDialog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void contextMenu_listsTheSearchItemsAboveAbout() {
    Fixture f;
    QVERIFY(f.Open());
    QStringList texts;
    for (QAction* action : f.dialog->actions())
      texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{QStringLiteral("&Skip this frequency"),
                                 QStringLiteral("Clear s&kipped frequencies"), QStringLiteral("-"),
                                 QStringLiteral("Search &options..."), QStringLiteral("Search &hits..."),
                                 QStringLiteral("&Channel lists..."), QStringLiteral("&Listen"),
                                 QStringLiteral("&About Velmora...")}));
  }

  void optionsWindow_isModalWithOkAndCancel_showingTheStoredOptions() {
    Fixture f;
    SearchOptions stored;
    stored.holdLevel = 3000;
    stored.hangTimeMs = 400;
    stored.longestHoldS = 0;
    stored.skippedFrequencies = {433010, 433020};
    stored.stepTimeMs = 50;
    WriteSearchOptions(*f.store, stored);
    QVERIFY(f.Open());
    QCOMPARE(f.dialog->Options(), stored);
    QVERIFY(WithOptionsWindow(*f.dialog, [](CSearchOptionsDlg& options) {
      QCOMPARE(options.windowTitle(), QStringLiteral("Search options"));
      QVERIFY(options.isModal());
      QCOMPARE(Find<QSpinBox>(options, "IDC_HOLD_LEVEL")->value(), 3000);
      QCOMPARE(Find<QSpinBox>(options, "IDC_HANG_TIME")->value(), 400);
      QCOMPARE(Find<QSpinBox>(options, "IDC_LONGEST_HOLD")->text(), QStringLiteral("No limit"));
      QCOMPARE(Find<QLineEdit>(options, "IDC_SKIPPED_FREQUENCIES")->text(), QStringLiteral("433010,433020"));
      QCOMPARE(Find<QComboBox>(options, "IDC_STEP_TIME")->currentText(), QStringLiteral("50 ms (20 steps a second)"));
      QCOMPARE(Button(options, "IDOK")->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
      QCOMPARE(Button(options, "IDCANCEL")->text().remove(QLatin1Char('&')), QStringLiteral("Cancel"));
      QTest::keyClick(&options, Qt::Key_Escape);
    }));
    QVERIFY(f.dialog->isVisible());
  }

  void ok_appliesAndSaves_cancelKeepsEverything_data() {
    QTest::addColumn<bool>("pressOk");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
  }

  void ok_appliesAndSaves_cancelKeepsEverything() {
    QFETCH(bool, pressOk);
    Fixture f;
    QVERIFY(f.Open());
    QVERIFY(WithOptionsWindow(*f.dialog, [pressOk](CSearchOptionsDlg& options) {
      Find<QSpinBox>(options, "IDC_HOLD_LEVEL")->setValue(5000);
      Find<QSpinBox>(options, "IDC_HANG_TIME")->setValue(250);
      Find<QSpinBox>(options, "IDC_LONGEST_HOLD")->setValue(30);
      Find<QSpinBox>(options, "IDC_RECEIVER_DELAY")->setValue(330);
      auto* stepTime = Find<QComboBox>(options, "IDC_STEP_TIME");
      stepTime->setCurrentIndex(stepTime->findText(QStringLiteral("25 ms (40 steps a second)")));
      QTest::keyClicks(Find<QLineEdit>(options, "IDC_SKIPPED_FREQUENCIES"), QStringLiteral("433005, 433007"));
      Button(options, pressOk ? "IDOK" : "IDCANCEL")->click();
    }));
    SearchOptions expected;
    if (pressOk) expected = SearchOptions{5000, 250, 30, {433005, 433007}, 330, false, 25};
    QCOMPARE(f.dialog->Options(), expected);
    QCOMPARE(f.Saved(), expected);

    // The search uses them: from 433004 upward, a peak of 5000 steps past the skipped 433005;
    // with the defaults it holds.
    Find<QLineEdit>(*f.dialog, "IDC_FREQ_CURRENT")->setText(QStringLiteral("433004"));
    Button(*f.dialog, "IDC_SEARCH_UP")->click();
    QVERIFY(f.Level(5000));
    QCOMPARE(f.tuner.tuned, pressOk ? (std::vector<std::int32_t>{433004, 433006}) : (std::vector<std::int32_t>{433004}));
  }

  // Recording is off until a folder is named; OK saves the recording rows in [Options],
  // Cancel leaves them as they were.
  void recordingRows_okSavesThem_cancelKeepsThem() {
    QFETCH(bool, pressOk);
    Fixture f;
    QVERIFY(f.Open());
    QVERIFY(WithOptionsWindow(*f.dialog, [pressOk](CSearchOptionsDlg& options) {
      QCOMPARE(Find<QLineEdit>(options, "IDC_RECORD_DIR")->text(), QString());
      QCOMPARE(Find<QComboBox>(options, "IDC_RECORD_FORMAT")->currentText(), QStringLiteral("FLAC"));
      QCOMPARE(Find<QSpinBox>(options, "IDC_RECORD_PRE_ROLL")->value(), 300);
      QCOMPARE(Find<QSpinBox>(options, "IDC_RECORD_MIN")->value(), 1000);
      QTest::keyClicks(Find<QLineEdit>(options, "IDC_RECORD_DIR"), QStringLiteral("/home/u/rec"));
      Find<QComboBox>(options, "IDC_RECORD_FORMAT")->setCurrentIndex(1);
      Find<QSpinBox>(options, "IDC_RECORD_PRE_ROLL")->setValue(2500);  // past the highest
      Find<QSpinBox>(options, "IDC_RECORD_MIN")->setValue(0);
      Button(options, pressOk ? "IDOK" : "IDCANCEL")->click();
    }));
    const RecordOptions expected = pressOk ? RecordOptions{QStringLiteral("/home/u/rec"), true, 2000, 0} : RecordOptions{};
    QCOMPARE(ReadRecordOptions(*f.store), expected);
  }
  void recordingRows_okSavesThem_cancelKeepsThem_data() { ok_appliesAndSaves_cancelKeepsEverything_data(); }

  // A new step time records the input anew in blocks of that length, and the hang time counts
  // them: 100 ms at 25 ms is 4 quiet blocks still held. Choosing the step time it already has
  // records nothing anew.
  void stepTime_recordsAnew_andTheHangTimeCountsItsBlocks() {
    Fixture f;
    QVERIFY(f.Open());
    QCOMPARE(f.input.Starts(), 1);
    QVERIFY(WithOptionsWindow(*f.dialog, [](CSearchOptionsDlg& options) {
      Find<QSpinBox>(options, "IDC_HANG_TIME")->setValue(100);
      auto* stepTime = Find<QComboBox>(options, "IDC_STEP_TIME");
      stepTime->setCurrentIndex(stepTime->findData(25));
      Button(options, "IDOK")->click();
    }));
    QCOMPARE(f.input.Starts(), 2);
    QVERIFY(f.input.Recording());
    QVERIFY(WithOptionsWindow(*f.dialog, [](CSearchOptionsDlg& options) { Button(options, "IDOK")->click(); }));
    QCOMPARE(f.input.Starts(), 2);

    Find<QLineEdit>(*f.dialog, "IDC_FREQ_CURRENT")->setText(QStringLiteral("433000"));
    Button(*f.dialog, "IDC_SEARCH_UP")->click();
    QVERIFY(f.Level(16000));
    for (int block = 0; block < 4; ++block) QVERIFY(f.Level(0));
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{433000}));
    QVERIFY(f.Level(0));
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{433000, 433001}));
  }

  void ok_isDisabled_whileTheSkippedListIsNotAList() {
    Fixture f;
    QVERIFY(f.Open());
    QVERIFY(WithOptionsWindow(*f.dialog, [](CSearchOptionsDlg& options) {
      auto* list = Find<QLineEdit>(options, "IDC_SKIPPED_FREQUENCIES");
      QTest::keyClicks(list, QStringLiteral("433010,43x"));
      QVERIFY(!Button(options, "IDOK")->isEnabled());
      QTest::keyClick(list, Qt::Key_Backspace);
      QVERIFY(Button(options, "IDOK")->isEnabled());
      Button(options, "IDOK")->click();
    }));
    QCOMPARE(f.dialog->Options().skippedFrequencies, (std::vector<std::int32_t>{433010, 43}));
  }

  // A list past its limit keeps its first 1000 and says so under the field; one within it says
  // nothing.
  void skippedList_pastItsLimit_keepsTheFirst1000_andSaysSo_data() {
    QTest::addColumn<int>("typed");
    QTest::addColumn<bool>("noted");
    QTest::newRow("999") << 999 << false;
    QTest::newRow("1000, the limit") << 1000 << true;
    QTest::newRow("1500") << 1500 << true;
  }
  void skippedList_pastItsLimit_keepsTheFirst1000_andSaysSo() {
    QFETCH(int, typed);
    QFETCH(bool, noted);
    QStringList items;
    for (int i = 0; i < typed; ++i) items << QString::number(433000 + i);
    CSearchOptionsDlg options(SearchOptions{});
    auto* note = Find<QLabel>(options, "IDC_SKIPPED_FREQUENCIES_NOTE");
    options.show();
    QVERIFY(!note->isVisible());
    Find<QLineEdit>(options, "IDC_SKIPPED_FREQUENCIES")->setText(items.join(QLatin1Char(',')));
    QCOMPARE(note->isVisible(), noted);
    if (noted) QCOMPARE(note->text(), QStringLiteral("Only the first 1000 frequencies are kept"));
    QCOMPARE(Find<QLineEdit>(options, "IDC_SKIPPED_FREQUENCIES")->accessibleDescription(), note->text());
    QVERIFY(Button(options, "IDOK")->isEnabled());
    const std::vector<std::int32_t> kept = options.Options().skippedFrequencies;
    QCOMPARE(kept.size(), static_cast<std::size_t>(std::min(typed, 1000)));
    QCOMPARE(kept.back(), 433000 + static_cast<std::int32_t>(kept.size()) - 1);
  }

  // Held on a loud frequency, "Skip this frequency" moves the search on at the next block and
  // saves the list; "Clear skipped frequencies" empties and saves it.
  void skipAndClear_takeEffectAtOnce_andAreSaved() {
    Fixture f;
    QVERIFY(f.Open());
    Find<QLineEdit>(*f.dialog, "IDC_FREQ_CURRENT")->setText(QStringLiteral("433050"));
    Button(*f.dialog, "IDC_SEARCH_UP")->click();
    QVERIFY(f.Level(16000));
    QVERIFY(f.Level(16000));
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{433050}));
    f.dialog->SkipFrequencyAction()->trigger();
    QCOMPARE(f.Saved().skippedFrequencies, (std::vector<std::int32_t>{433050}));
    QVERIFY(f.Level(16000));
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{433050, 433051}));

    f.dialog->ClearSkippedAction()->trigger();
    QCOMPARE(f.Saved(), SearchOptions{});
    QCOMPARE(f.dialog->Options(), SearchOptions{});
  }

  // "Measure": refused without a held channel, a result fills the field, Cancel stops it.
  void measure_fillsTheField_andCancelStopsIt() {
    bool allowed = false;
    int started = 0, cancelled = 0;
    CSearchOptionsDlg options(SearchOptions{}, {[&] { ++started; return allowed; }, [&] { ++cancelled; }});
    options.show();
    auto* status = Find<QLabel>(options, "IDC_MEASURE_STATUS");
    auto* delay = Find<QSpinBox>(options, "IDC_RECEIVER_DELAY");
    Button(options, "IDC_MEASURE")->click();
    QCOMPARE(status->text(), QStringLiteral("Measure works while the search holds on a live channel."));
    QVERIFY(!options.Measuring());

    allowed = true;
    Button(options, "IDC_MEASURE")->click();
    QVERIFY(options.Measuring());
    QVERIFY(!Button(options, "IDC_MEASURE")->isEnabled());
    options.OnDelayMeasured(DelayMeasureResult{true, 330});
    QCOMPARE(delay->value(), 330);
    QCOMPARE(status->text(), QStringLiteral("Measured: 330 ms"));

    Button(options, "IDC_MEASURE")->click();
    options.OnDelayMeasured(DelayMeasureResult{false, 0});
    QCOMPARE(status->text(), QStringLiteral("no level change: is the channel still on the air?"));
    QCOMPARE(delay->value(), 330);

    // A tuning the receiver did not take: a message, and the field keeps its value.
    Button(options, "IDC_MEASURE")->click();
    options.OnDelayMeasured(DelayMeasureResult{false, 0, true});
    QCOMPARE(status->text(), QStringLiteral("the receiver did not take a tuning: is it plugged in?"));
    QCOMPARE(delay->value(), 330);
    QVERIFY(Button(options, "IDC_MEASURE")->isEnabled());

    Button(options, "IDC_MEASURE")->click();
    Button(options, "IDCANCEL")->click();
    QCOMPARE(started, 5);
    QCOMPARE(cancelled, 1);
    QCOMPARE(options.Options().receiverDelayMs, 330);
  }

  // Options saved by the menu survive the window's own saving of the fields on its ending.
  void ending_keepsTheSavedOptions_besideTheFields() {
    Fixture f;
    QVERIFY(f.Open());
    f.dialog->SkipFrequencyAction()->trigger();  // before any search: the "Current:" field
    f.dialog->reject();
    QCOMPARE(f.Saved().skippedFrequencies, (std::vector<std::int32_t>{433000}));
    SettingsStore reader(SettingsStore::IniFile{f.path});
    QCOMPARE(reader.Read(StoredFields{}).current, QStringLiteral("433000"));
  }
};

QTEST_MAIN(TestSearchOptionsDialog)
#include "tst_search_options_dialog.moc"
