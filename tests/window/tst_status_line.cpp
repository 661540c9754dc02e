// SPDX-License-Identifier: GPL-3.0-or-later
// The window's status line against the real receiver link: hidapi on the receiver worker's
// thread, talking to fake dongles that umockdev presents (absent, refusing, never answering,
// unplugged and plugged in again), and a sound input that the test feeds block by block. The
// line says what is wrong, and exactly the sound-input text when nothing is; the search steps
// on whatever the receiver does. Runs under umockdev-wrapper.
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "fake_dongles.h"
#include "fake_sound_input.h"
#include "session/receiver_tuner.h"
#include "settings/settings_store.h"
#include "window/status_line.h"
#include "window/velmora_dialog.h"
#include "support/ui_test_support.h"

using namespace velmora;
using velmora::fake::Decoy;
using velmora::fake::Dongle;
using velmora::fake::DongleBehaviour;
using velmora::fake::FakeDongles;
using velmora::fake::FakeHidDevice;
using velmora::test::FakeSoundInput;
using velmora::test::Label;

namespace {

constexpr int kPatienceMs = 15000;  // against a hang only; a look comes every 2 s

const QString kPlain = QStringLiteral("Sound input: default");

struct Fixture {
  explicit Fixture(std::vector<FakeHidDevice> devices) : dongles(std::move(devices)) {
    // The input delivers a quiet block every 50 ms, so the sound input is never silent.
    blocks.setInterval(50);
    QObject::connect(&blocks, &QTimer::timeout, [this] { input.PlayBlock(0); });
  }

  bool Open() {
    dialog->show();
    blocks.start();
    return QTest::qWaitForWindowActive(dialog.get());
  }

  QString Status() const { return Label(*dialog, "IDC_STATUS")->text(); }
  void Click(const char* name) { velmora::test::Find<QPushButton>(*dialog, name)->click(); }

  FakeDongles dongles;
  QTemporaryDir dir;
  SettingsStore store{SettingsStore::IniFile{dir.filePath(QStringLiteral("velmora.conf"))}};
  ReceiverTuner tuner;
  FakeSoundInput input;
  QTimer blocks;
  std::unique_ptr<CVelmoraDlg> dialog = std::make_unique<CVelmoraDlg>(tuner, input.Factory(), store);
};

QString WithTrouble(const char* trouble) { return kPlain + QStringLiteral(" · ") + QString::fromUtf8(trouble); }

// A status line of the test's own on the open window's status label, told a sound input, a
// receiver trouble and whether remote control is on.
struct OwnLine {
  bool Open(const QString& soundInput, StatusTrouble trouble, bool remote) {
    if (!f.Open()) return false;
    label = Label(*f.dialog, "IDC_STATUS");
    line.emplace(*label);
    line->SetSoundInput(soundInput, false);
    line->SetReceiverTrouble(trouble);
    line->SetRemoteControlled(remote);
    return true;
  }

  Fixture f{{Decoy()}};
  QLabel* label = nullptr;
  std::optional<StatusLine> line;
};

}  // namespace

class TestStatusLine : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QVERIFY2(FakeDongles::UnderUmockdev(), "run this test under umockdev-wrapper"); }

  // The look at the start shows the receiver's state before any search.
  void firstLook_showsTheReceiverBeforeAnySearch_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("working receiver: the plain text") << 0 << kPlain;
    QTest::newRow("none plugged in, another HID device is") << 1 << WithTrouble("no receiver");
    QTest::newRow("no udev rule") << 2 << WithTrouble("no permission for the receiver (udev rule, see README)");
  }

  void firstLook_showsTheReceiverBeforeAnySearch() {
    QFETCH(int, kind);
    QFETCH(QString, expected);
    std::vector<FakeHidDevice> devices;
    if (kind == 0) devices = {Decoy(), Dongle()};
    if (kind == 1) devices = {Decoy()};
    if (kind == 2) devices = {Dongle(1, DongleBehaviour::RefusesOpen)};
    Fixture f(devices);
    QSignalSpy reports(&f.tuner, &ReceiverTuner::tuningReported);
    QVERIFY(f.Open());
    QVERIFY(reports.wait(kPatienceMs));
    const auto look = reports.at(0).at(0).value<TuningReport>();
    QVERIFY(look.look);
    QCOMPARE(f.Status(), expected);
    QCOMPARE(Label(*f.dialog, "IDC_STATUS")->toolTip(), expected);
    // A look writes nothing.
    if (kind == 0) QCOMPARE(f.dongles.ReportCount(1), std::size_t{0});
  }

  // Without a receiver the search still steps and shows every frequency; the line says why
  // nothing is tuned.
  void search_stepsOnWithoutReceiver_andTheLineSaysNoReceiver() {
    Fixture f({});
    QVERIFY(f.Open());
    velmora::test::Edit(*f.dialog, "IDC_FREQ_CURRENT")->setText(QStringLiteral("433000"));
    f.Click("IDC_SEARCH_UP");
    QTRY_VERIFY_WITH_TIMEOUT(Label(*f.dialog, "IDC_FREQ_DISPLAY")->text().toInt() >= 433005, kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(f.Status(), WithTrouble("no receiver"), kPatienceMs);
  }

  // The reply wait is 50 ms. A reply after 60 ms comes when the device is closed again and is
  // lost, so that dongle is as good as one that never answers.
  void tuning_withoutReply_isNotAnsweringAfterThreeInARow_untilAReplyComes_data() {
    QTest::addColumn<int>("replyDelayMs");  // -1: never
    QTest::addColumn<bool>("notAnswering");
    QTest::newRow("reply after 10 ms") << 10 << false;
    QTest::newRow("reply after 60 ms") << 60 << true;
    QTest::newRow("no reply") << -1 << true;
  }

  void tuning_withoutReply_isNotAnsweringAfterThreeInARow_untilAReplyComes() {
    QFETCH(int, replyDelayMs);
    QFETCH(bool, notAnswering);
    FakeHidDevice dongle = Dongle(1, replyDelayMs < 0 ? DongleBehaviour::NeverAnswers : DongleBehaviour::Answers);
    dongle.replyDelay = std::chrono::milliseconds(std::max(replyDelayMs, 0));
    Fixture f({dongle});
    QSignalSpy reports(&f.tuner, &ReceiverTuner::tuningReported);
    QVERIFY(f.Open());
    QVERIFY(reports.wait(kPatienceMs));  // the look finds it and may open it: all looks well
    QCOMPARE(f.Status(), kPlain);

    // Tunes by hand and waits for that tuning's report (looks may come in between).
    const auto tunings = [&reports] {
      return std::count_if(reports.cbegin(), reports.cend(),
                           [](const QList<QVariant>& r) { return !r.at(0).value<TuningReport>().look; });
    };
    const auto tuneOnce = [&](TuningReport& report) {
      const auto before = tunings();
      f.Click("IDC_TUNE_UP");
      QTRY_VERIFY_WITH_TIMEOUT(tunings() > before, kPatienceMs);
      report = reports.constLast().at(0).value<TuningReport>();
    };
    TuningReport report;
    for (int tuning = 1; tuning <= 3; ++tuning) {
      tuneOnce(report);
      if (QTest::currentTestFailed()) return;
      QCOMPARE(report.outcome, notAnswering ? TuningOutcome::NoReply : TuningOutcome::Tuned);
      QCOMPARE(f.Status(), tuning == 3 && notAnswering ? WithTrouble("receiver not answering") : kPlain);
    }
    QCOMPARE(f.dongles.ReportCount(0), std::size_t{3});  // every one was written

    f.dongles.SetBehaviour(0, DongleBehaviour::Answers);
    f.dongles.SetReplyDelay(0, std::chrono::milliseconds(0));
    f.dongles.SetResult(0, 0);  // whatever the reply says, a reply in time is tuned
    tuneOnce(report);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(report.outcome, TuningOutcome::Tuned);
    QCOMPARE(f.Status(), kPlain);
  }

  // A receiver that hangs in the write: the tuning is neither sent nor given up after half a
  // second, and the line says so before the write returns.
  void tuning_stuckInTheWrite_isNotAnswering_untilTheWriteReturns() {
    Fixture f({Dongle()});
    QSignalSpy reports(&f.tuner, &ReceiverTuner::tuningReported);
    QVERIFY(f.Open());
    QVERIFY(reports.wait(kPatienceMs));
    QCOMPARE(f.Status(), kPlain);
    f.dongles.HoldWrites(0);
    f.Click("IDC_TUNE_UP");
    QTRY_COMPARE_WITH_TIMEOUT(f.Status(), WithTrouble("receiver not answering"), kPatienceMs);
    QCOMPARE(f.dongles.HeldWrites(0), std::size_t{1});  // still inside the write
    f.dongles.ReleaseWrites(0);
    QTRY_COMPARE_WITH_TIMEOUT(f.Status(), kPlain, kPatienceMs);
  }

  // The looks go on every 2 s while no search runs: unplugging shows, plugging in clears.
  void looks_followUnplugAndReplug_whileNoSearchRuns() {
    Fixture f({Dongle()});
    QVERIFY(f.Open());
    QSignalSpy reports(&f.tuner, &ReceiverTuner::tuningReported);
    QVERIFY(reports.wait(kPatienceMs));
    QCOMPARE(f.Status(), kPlain);
    f.dongles.Remove(0);
    QTRY_COMPARE_WITH_TIMEOUT(f.Status(), WithTrouble("no receiver"), kPatienceMs);
    f.dongles.Add(0);
    QTRY_COMPARE_WITH_TIMEOUT(f.Status(), kPlain, kPatienceMs);
    QCOMPARE(f.dongles.ReportCount(0), std::size_t{0});  // looked at, never written to
  }

  void soundInputSilent_forMoreThanASecond_goesBeforeTheReceiverTrouble() {
    Fixture f({});
    QVERIFY(f.Open());
    QTRY_COMPARE_WITH_TIMEOUT(f.Status(), WithTrouble("no receiver"), kPatienceMs);
    f.blocks.stop();
    QTRY_COMPARE_WITH_TIMEOUT(f.Status(), WithTrouble("no audio from the input"), kPatienceMs);
    f.blocks.start();
    QTRY_COMPARE_WITH_TIMEOUT(f.Status(), WithTrouble("no receiver"), kPatienceMs);
  }

  // A remote-control client is said after the sound input and before the trouble, and stays
  // whole with it.
  void line_shortensTheSoundInputInTheMiddle_andKeepsTheTroubleWhole_data() {
    QTest::addColumn<QString>("soundInput");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("shortened");
    QTest::addColumn<int>("trouble");
    const int permission = int(StatusTrouble::ReceiverPermission);
    const int noReceiver = int(StatusTrouble::NoReceiver);
    const QString longName = QStringLiteral("Sound device: Built-in Audio Analog Stereo of the very long named "
                                            "docking station, second microphone input, rear panel");
    QTest::newRow("fits") << QStringLiteral("Sound device: USB Audio") << false << false << permission;
    QTest::newRow("too long") << longName << false << true << permission;
    QTest::newRow("fits, remote control") << QStringLiteral("Sound device: USB Audio") << true << false << noReceiver;
    QTest::newRow("too long, remote control") << longName << true << true << noReceiver;
  }

  void line_shortensTheSoundInputInTheMiddle_andKeepsTheTroubleWhole() {
    QFETCH(QString, soundInput);
    QFETCH(bool, remote);
    QFETCH(int, trouble);
    OwnLine own;
    QVERIFY(own.Open(soundInput, StatusTrouble(trouble), remote));
    const QString tail = (remote ? QStringLiteral(" · remote control") : QString()) + QStringLiteral(" · ") +
                         StatusTroubleText(StatusTrouble(trouble));
    const QString full = soundInput + tail;
    QCOMPARE(own.line->FullText(), full);
    QCOMPARE(own.label->toolTip(), full);
    QVERIFY(!own.label->wordWrap());
    const QString shown = own.label->text();
    QVERIFY2(shown.endsWith(tail), qPrintable(shown));
    QFETCH(bool, shortened);
    QCOMPARE(shown != full, shortened);
    if (shortened) {
      QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
      QVERIFY(shown.startsWith(soundInput.left(8)));
    }
    QVERIFY(own.label->fontMetrics().horizontalAdvance(shown) <= own.label->contentsRect().width());
    own.line->SetRemoteControlled(false);
    QVERIFY(!own.label->toolTip().contains(QLatin1String("remote control")));
  }

  // The channel's name sits after the sound input and before the rest. When the line is too
  // narrow the sound input gives way first, the name only once the sound input is down to its
  // ellipsis; what follows the name is never shortened.
  void line_saysTheChannelName_andShortensItOnlyAfterTheSoundInput_data() {
    QTest::addColumn<QString>("soundInput");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<int>("trouble");
    QTest::addColumn<QString>("shape");  // whole, sound shortened, name shortened
    const QString longSound = QStringLiteral("Sound device: Built-in Audio Analog Stereo of the very long named "
                                             "docking station, second microphone input, rear panel");
    const QString longName = QStringLiteral("Regional fire brigade dispatch, north sector, "
                                            "second channel with a name far longer than the line is wide");
    const int none = int(StatusTrouble::None);
    const int noReceiver = int(StatusTrouble::NoReceiver);
    QTest::newRow("fits") << QStringLiteral("Sound input: default") << QStringLiteral("Gate") << false << none << "whole";
    QTest::newRow("fits with a trouble and remote control")
        << QStringLiteral("Sound input: default") << QStringLiteral("Gate") << true << noReceiver << "whole";
    QTest::newRow("long sound input gives way, the name stays")
        << longSound << QStringLiteral("Gate opener") << false << noReceiver << "sound shortened";
    QTest::newRow("a name too long even so is cut at its end, the trouble stays")
        << QStringLiteral("Sound input: default") << longName << true << noReceiver << "name shortened";
  }

  void line_saysTheChannelName_andShortensItOnlyAfterTheSoundInput() {
    QFETCH(QString, soundInput);
    QFETCH(QString, name);
    QFETCH(bool, remote);
    QFETCH(int, trouble);
    QFETCH(QString, shape);
    OwnLine own;
    QVERIFY(own.Open(soundInput, StatusTrouble(trouble), remote));
    own.line->SetChannelName(name);
    const QString sep = QStringLiteral(" \u00b7 ");
    QString tail = remote ? sep + QStringLiteral("remote control") : QString();
    if (StatusTrouble(trouble) != StatusTrouble::None) tail += sep + StatusTroubleText(StatusTrouble(trouble));
    const QString full = soundInput + sep + name + tail;
    QCOMPARE(own.line->FullText(), full);
    QCOMPARE(own.label->toolTip(), full);
    const QString shown = own.label->text();
    QVERIFY2(own.label->fontMetrics().horizontalAdvance(shown) <= own.label->contentsRect().width(),
             qPrintable(shown));
    QVERIFY2(shown.endsWith(tail), qPrintable(shown));
    if (shape == QLatin1String("whole")) {
      QCOMPARE(shown, full);
    } else if (shape == QLatin1String("sound shortened")) {
      QVERIFY2(shown.endsWith(sep + name + tail), qPrintable(shown));
      QVERIFY2(shown.contains(QChar(0x2026)) && shown.startsWith(soundInput.left(8)), qPrintable(shown));
    } else {
      QVERIFY2(shown.startsWith(QString(QChar(0x2026)) + sep + name.left(8)), qPrintable(shown));
      QVERIFY2(!shown.contains(name), qPrintable(shown));
    }
    // No name on a frequency that is no channel: the line is as before.
    own.line->SetChannelName(QString());
    QCOMPARE(own.line->FullText(), soundInput + tail);
  }
};

QTEST_MAIN(TestStatusLine)
#include "tst_status_line.moc"
