// SPDX-License-Identifier: GPL-3.0-or-later
// The window with its real receiver worker, against fake dongles that the real hidapi talks to:
// a dongle whose write does not return leaves the window answering and ending, the tunings
// that follow go out in order once it returns, and a normal dongle sees one step per block.
// Runs under umockdev-wrapper.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <memory>
#include <vector>

#include "fake_sound_input.h"
#include "fake_dongles.h"
#include "receiver/frequency_command.h"
#include "session/level_notification_queue.h"
#include "session/receiver_tuner.h"
#include "settings/settings_store.h"
#include "window/velmora_dialog.h"
#include "support/ui_test_support.h"

using namespace std::chrono_literals;
using velmora::CVelmoraDlg;
using velmora::LevelNotificationQueue;
using velmora::ReceiverTuner;
using velmora::SettingsStore;
using velmora::StoredFields;
using velmora::TuningOutcome;
using velmora::TuningReport;
using velmora::fake::Dongle;
using velmora::fake::DongleBehaviour;
using velmora::fake::FakeDongles;
using velmora::fake::FakeHidDevice;
using velmora::test::Edit;
using velmora::test::FakeSoundInput;
using velmora::test::Find;
using velmora::test::Label;
using velmora::test::OpenWindow;
using velmora::test::PlayBlockAndWait;
using velmora::test::SetFields;

Q_DECLARE_METATYPE(TuningOutcome)

namespace {

const QString kOutsideRange = QStringLiteral("frequency outside the receiver's range");

// How many receiver worker threads of this process are still running.
int WorkerThreads() {
  int count = 0;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile name(tasks.filePath(task + QStringLiteral("/comm")));
    if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "velmora-tuning") ++count;
  }
  return count;
}

std::int32_t WrittenFrequency(const velmora::fake::RecordedReport& report) {
  const auto& b = report.bytes;
  return b.size() < 5 ? -1 : b[2] | b[3] << 8 | b[4] << 16;
}

struct Fixture {
  explicit Fixture(std::vector<FakeHidDevice> devices = {Dongle()}) : dongles(std::move(devices)) {
    QObject::connect(tuner.get(), &ReceiverTuner::tuningReported,
                     [this](const TuningReport& report) {
                       if (!report.look) reports.push_back(report);  // tunings only
                     });
  }
  ~Fixture() {
    dialog.reset();
    tuner.reset();
    // The worker may still finish an exchange; the devices must outlive it.
    for (std::size_t i = 0; i < dongles.Count(); ++i) dongles.ReleaseWrites(i);
    if (!QTest::qWaitFor([] { return WorkerThreads() == 0; }, 10000))
      qWarning("a receiver worker did not end");
  }

  bool Open() {
    if (!OpenWindow(*dialog)) return false;
    SetFields(*dialog, QStringLiteral("0"), QStringLiteral("1000"), QStringLiteral("1"), QStringLiteral("0"));
    return true;
  }

  // One block of `peak`, handled on the window's thread.
  bool Level(int peak) {
    return PlayBlockAndWait(input, *dialog, peak);
  }

  bool WaitForReports(std::size_t count) {
    return QTest::qWaitFor([&] { return reports.size() >= count; }, 10000);
  }

  std::vector<std::int32_t> ReportedFrequencies() const {
    std::vector<std::int32_t> frequencies;
    for (const TuningReport& report : reports) frequencies.push_back(report.frequencyKHz);
    return frequencies;
  }
  std::vector<std::int32_t> WrittenFrequencies() const {
    std::vector<std::int32_t> frequencies;
    for (const auto& report : dongles.Reports(0)) frequencies.push_back(WrittenFrequency(report));
    return frequencies;
  }
  QString Shown() const { return Label(*dialog, "IDC_FREQ_DISPLAY")->text(); }
  void Click(const char* name) { Find<QPushButton>(*dialog, name)->click(); }

  StoredFields Saved() {
    SettingsStore reader(SettingsStore::IniFile{path});
    return reader.Read(StoredFields{});
  }

  FakeDongles dongles;
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("velmora.conf"));
  std::unique_ptr<SettingsStore> store = std::make_unique<SettingsStore>(SettingsStore::IniFile{path});
  std::unique_ptr<ReceiverTuner> tuner = std::make_unique<ReceiverTuner>();
  FakeSoundInput input;
  std::unique_ptr<CVelmoraDlg> dialog =
      std::make_unique<CVelmoraDlg>(*tuner, input.Factory(), *store);
  std::vector<TuningReport> reports;
};

}  // namespace

class TestVelmoraDialogReceiver : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QVERIFY2(FakeDongles::UnderUmockdev(), "run this test under umockdev-wrapper"); }

  void window_answersAndEnds_whileTheDongleHoldsAWrite() {
    Fixture f;
    QVERIFY(f.Open());
    f.dongles.HoldWrites(0);
    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.dongles.WaitForReports(0, 1, 10s));

    // Blocks keep coming: the level moves, the search waits for the receiver.
    for (int i = 0; i < 3; ++i) QVERIFY(f.Level(0));
    QCOMPARE(f.Shown(), QStringLiteral("0"));
    // Keys still reach the window.
    Edit(*f.dialog, "IDC_FREQ_STEP")->setFocus();
    QTest::keyClick(Edit(*f.dialog, "IDC_FREQ_STEP"), Qt::Key_End);
    QTest::keyClicks(Edit(*f.dialog, "IDC_FREQ_STEP"), "0");
    QCOMPARE(Edit(*f.dialog, "IDC_FREQ_STEP")->text(), QStringLiteral("10"));
    f.Click("IDC_TUNE_UP");  // waits for the receiver in the worker's mailbox
    QCOMPARE(f.Shown(), QStringLiteral("1"));

    QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
    QVERIFY(!f.dialog->isVisible());
    const StoredFields saved = f.Saved();
    QCOMPARE(saved.current, QStringLiteral("1"));
    QCOMPARE(saved.step, QStringLiteral("10"));

    // The write returns after the save: the tuning still waiting is never sent.
    f.dongles.ReleaseWrites(0);
    QTRY_COMPARE_WITH_TIMEOUT(WorkerThreads(), 0, 10000);
    QCOMPARE(f.WrittenFrequencies(), std::vector<std::int32_t>{0});
    QVERIFY(f.reports.empty());
  }

  void tunings_followInOrder_onceTheHeldWriteReturns() {
    Fixture f;
    QVERIFY(f.Open());
    f.dongles.HoldWrites(0);
    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.dongles.WaitForReports(0, 1, 10s));
    QVERIFY(f.Level(0));
    // Each replaces the one before while the receiver is busy: only the newest goes out.
    f.Click("IDC_TUNE_UP");
    f.Click("IDC_TUNE_UP");
    f.Click("IDC_TUNE_UP");
    QCOMPARE(f.Shown(), QStringLiteral("3"));
    QVERIFY(f.reports.empty());

    f.dongles.ReleaseWrites(0);
    QVERIFY(f.WaitForReports(2));
    QCOMPARE(f.ReportedFrequencies(), (std::vector<std::int32_t>{0, 3}));
    QCOMPARE(f.reports[0].outcome, TuningOutcome::Tuned);
    QCOMPARE(f.reports[1].outcome, TuningOutcome::Tuned);
    QVERIFY(f.reports[1].writeReturned >= f.reports[0].writeReturned);

    // The receiver has caught up: the next block steps again.
    QVERIFY(f.Level(0));
    QVERIFY(f.WaitForReports(3));
    QCOMPARE(f.ReportedFrequencies(), (std::vector<std::int32_t>{0, 3, 4}));
    QCOMPARE(f.WrittenFrequencies(), (std::vector<std::int32_t>{0, 3, 4}));
  }

  void normalDongle_reportsEveryTuningInOrder_oneStepPerBlock() {
    Fixture f;
    QVERIFY(f.Open());
    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.WaitForReports(1));
    constexpr int kBlocks = 20;
    for (int block = 1; block <= kBlocks; ++block) {
      QVERIFY(f.Level(block % 5 == 0 ? 5000 : 0));  // every fifth block is loud and holds
      const std::size_t steps = static_cast<std::size_t>(block - block / 5);
      QVERIFY(f.WaitForReports(steps + 1));
      QCOMPARE(f.reports.size(), steps + 1);
    }
    std::vector<std::int32_t> expected;
    for (std::int32_t frequency = 0; frequency <= kBlocks - kBlocks / 5; ++frequency)
      expected.push_back(frequency);
    QCOMPARE(f.ReportedFrequencies(), expected);
    QCOMPARE(f.WrittenFrequencies(), expected);
    for (std::size_t i = 0; i < f.reports.size(); ++i) {
      QCOMPARE(f.reports[i].outcome, TuningOutcome::Tuned);
      if (i > 0) QVERIFY(f.reports[i].writeReturned > f.reports[i - 1].writeReturned);
    }
  }

  // Only 0..16777215 kHz reach the receiver; beyond, the report would tune another frequency
  // than the one shown. The window still shows it and says why the receiver stays put.
  void frequency_isSentOnlyInTheReceiversRange_andTheLineSaysSo_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("sent");
    QTest::newRow("16777215, the top") << QStringLiteral("16777215") << true;
    QTest::newRow("0, the bottom") << QStringLiteral("0") << true;
    QTest::newRow("16777216, one past the top") << QStringLiteral("16777216") << false;
    QTest::newRow("-1, one below the bottom") << QStringLiteral("-1") << false;
  }

  void frequency_isSentOnlyInTheReceiversRange_andTheLineSaysSo() {
    QFETCH(QString, current);
    QFETCH(bool, sent);
    Fixture f;
    QVERIFY(f.Open());
    Edit(*f.dialog, "IDC_FREQ_CURRENT")->setText(current);
    f.Click("IDC_SEARCH_UP");

    QCOMPARE(f.Shown(), current);
    // Handed to the worker or not, before the worker could have done anything.
    QCOMPARE(f.tuner->ExchangeInFlight(), sent);
    QCOMPARE(Label(*f.dialog, "IDC_STATUS")->text().contains(kOutsideRange), !sent);
    if (sent) QVERIFY(f.WaitForReports(1));
    QCOMPARE(f.WrittenFrequencies(), sent ? std::vector<std::int32_t>{current.toInt()}
                                          : std::vector<std::int32_t>{});
  }

  void search_sendsNothingPastTheTopEdge_andStepsOnThere() {
    Fixture f;
    QVERIFY(f.Open());
    SetFields(*f.dialog, QStringLiteral("16777213"), QStringLiteral("16777218"), QStringLiteral("1"),
              QStringLiteral("16777214"));
    f.Click("IDC_SEARCH_UP");
    QStringList shown{f.Shown()};
    QStringList lines;
    for (int block = 0; block < 5; ++block) {
      QTRY_VERIFY_WITH_TIMEOUT(!f.tuner->ExchangeInFlight(), 10000);
      QVERIFY(f.Level(0));
      shown << f.Shown();
      lines << Label(*f.dialog, "IDC_STATUS")->text();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!f.tuner->ExchangeInFlight(), 10000);

    // One step per quiet block, across the edge and round to the start.
    QCOMPARE(shown, (QStringList{"16777214", "16777215", "16777216", "16777217", "16777213", "16777214"}));
    QCOMPARE(f.WrittenFrequencies(), (std::vector<std::int32_t>{16777214, 16777215, 16777213, 16777214}));
    const QList<bool> outside{false, true, true, false, false};
    for (qsizetype i = 0; i < lines.size(); ++i)
      QCOMPARE(lines[i].contains(kOutsideRange), outside[i]);
  }

  void report_saysWhatBecameOfTheTuning_data() {
    QTest::addColumn<bool>("withDongle");
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<TuningOutcome>("outcome");
    QTest::newRow("answers") << true << int(DongleBehaviour::Answers) << TuningOutcome::Tuned;
    QTest::newRow("never answers") << true << int(DongleBehaviour::NeverAnswers) << TuningOutcome::NoReply;
    QTest::newRow("refuses to open") << true << int(DongleBehaviour::RefusesOpen) << TuningOutcome::NoPermission;
    QTest::newRow("no dongle") << false << 0 << TuningOutcome::NoReceiver;
  }

  void report_saysWhatBecameOfTheTuning() {
    QFETCH(bool, withDongle);
    QFETCH(int, behaviour);
    QFETCH(TuningOutcome, outcome);
    std::vector<FakeHidDevice> devices;
    if (withDongle) devices.push_back(Dongle(1, static_cast<DongleBehaviour>(behaviour)));
    Fixture f(devices);
    QVERIFY(f.Open());
    f.Click("IDC_TUNE_UP");
    QVERIFY(f.WaitForReports(1));
    QCOMPARE(f.reports[0].frequencyKHz, 1);
    QCOMPARE(f.reports[0].outcome, outcome);
    QCOMPARE(f.reports[0].request, std::uint64_t{1});
  }
};

QTEST_MAIN(TestVelmoraDialogReceiver)
#include "tst_velmora_dialog_receiver.moc"
