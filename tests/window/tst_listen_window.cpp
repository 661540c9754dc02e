// SPDX-License-Identifier: GPL-3.0-or-later
// The window listening through the computer, on a sound server of the test's own: the tone
// played into the recorded input is heard on another output only while the search holds (or
// all the time with "always"), the "Listen" item and --listen, and a refused loop on the
// status line.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "capture/capture_source.h"
#include "capture/capture_test_support.h"
#include "session/level_notification_queue.h"
#include "settings/search_options_store.h"
#include "settings/settings_store.h"
#include "window/velmora_dialog.h"
#include "support/ui_test_support.h"

using namespace velmora;
using velmora::test::ToneHz;
using velmora::test::HeardOn;
using velmora::test::ListeningOutput;
using velmora::test::PeakOf;

namespace {

constexpr int kPatienceMs = 15000;  // against a hang only

struct Fixture {
  explicit Fixture(const QByteArray& options, ProgramOptions program = {}) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write("[Options]\n" + options + "\n");
    file.close();
    dialog = std::make_unique<CVelmoraDlg>(tuner, &MakePulseCaptureSource, store, program);
  }
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("velmora.conf"));
  SettingsStore store{SettingsStore::IniFile{path}};
  test::RecordingTuner tuner;
  std::unique_ptr<CVelmoraDlg> dialog;

  bool Open() { return test::OpenWindow(*dialog); }
  QString Status() const { return test::Label(*dialog, "IDC_STATUS")->text(); }
  void Click(const char* name) { test::Find<QPushButton>(*dialog, name)->click(); }
  // Waits for `count` more blocks to reach the window.
  bool Blocks(int count) {
    QSignalSpy handled(dialog->findChild<LevelNotificationQueue*>(), &LevelNotificationQueue::levelReady);
    for (int i = 0; i < 200 && handled.size() < count; ++i) handled.wait(100);
    return handled.size() >= count;
  }
};

// The tone played into the recorded input (velmora_in_a, fed by velmora_a) while it lives.
std::unique_ptr<test::SignalPlayer> Tone() {
  return std::make_unique<test::SignalPlayer>("velmora_a", test::Sine(8000, 1000, 60));
}

// Heard on velmora_b (through input 1, remapped from its monitor): the tone, whole.
bool HeardTheTone() {
  const std::vector<std::int16_t> heard = HeardOn(1, 300, 700);
  const int peak = PeakOf(heard);
  const double hz = ToneHz(heard);
  if (peak > 7000 && peak < 9000 && hz > 990 && hz < 1010) return true;
  qWarning() << "heard" << heard.size() << "samples, peak" << peak << "Hz" << hz;
  return false;
}

}  // namespace

class TestListenWindow : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listen_playsTheInput_onlyWhenTheChoiceSays_data() {
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("argument");
    QTest::addColumn<bool>("whileQuiet");  // listening before anything is held
    QTest::newRow("holds") << QByteArray("Listen=holds\nListenTo=velmora_b") << false << false;
    QTest::newRow("--listen") << QByteArray("ListenTo=velmora_b") << true << false;
    QTest::newRow("always") << QByteArray("Listen=always\nListenTo=velmora_b") << false << true;
  }
  void listen_playsTheInput_onlyWhenTheChoiceSays() {
    QFETCH(QByteArray, options);
    QFETCH(bool, argument);
    QFETCH(bool, whileQuiet);
    test::PrivatePulseServer server;
    QVERIFY(server.Started());
    ProgramOptions program;
    program.listen = argument;
    Fixture f(options + "\nHangTimeMs=0", program);
    QVERIFY(f.Open());
    QVERIFY(f.dialog->ListenAction()->isChecked());
    QVERIFY(f.Blocks(3));
    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.Blocks(10));
    const std::size_t stepsQuiet = f.tuner.tuned.size();
    QVERIFY(stepsQuiet >= 5);  // searching, not holding
    if (whileQuiet) {
      QTRY_COMPARE_WITH_TIMEOUT(ListeningOutput(), QString("velmora_b"), kPatienceMs);
    } else {
      QCOMPARE(ListeningOutput(), QString());
    }

    auto tone = Tone();
    QVERIFY(tone->Started());
    QTRY_COMPARE_WITH_TIMEOUT(ListeningOutput(), QString("velmora_b"), kPatienceMs);
    QVERIFY(HeardTheTone());
    const std::size_t stepsHeld = f.tuner.tuned.size();
    QVERIFY(f.Blocks(3));
    QCOMPARE(f.tuner.tuned.size(), stepsHeld);  // it held all along

    tone.reset();
    QTRY_VERIFY_WITH_TIMEOUT(f.tuner.tuned.size() > stepsHeld, kPatienceMs);  // stepping on
    if (whileQuiet) {
      QVERIFY(f.Blocks(5));
      QCOMPARE(ListeningOutput(), QString("velmora_b"));
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(ListeningOutput(), QString(), kPatienceMs);
    }
    QCOMPARE(f.Status(), QStringLiteral("Sound input: default"));
  }

  // Left as it comes, nothing is heard, and the item starts unchecked; checking it listens
  // while holding and is kept in the settings file, unchecking it stops.
  void listenItem_isOffByDefault_andKeepsTheChoice() {
    test::PrivatePulseServer server;
    QVERIFY(server.Started());
    Fixture f("ListenTo=velmora_b\nHangTimeMs=0");
    QVERIFY(f.Open());
    QAction* item = f.dialog->ListenAction();
    QCOMPARE(item->text(), QStringLiteral("&Listen"));
    QVERIFY(item->isCheckable());
    QVERIFY(!item->isChecked());
    QVERIFY(f.dialog->actions().contains(item));
    f.Click("IDC_SEARCH_UP");
    auto tone = Tone();
    QVERIFY(tone->Started());
    QVERIFY(f.Blocks(10));
    QCOMPARE(ListeningOutput(), QString());

    item->trigger();
    QVERIFY(item->isChecked());
    QCOMPARE(ReadListenChoice(f.store), (ListenChoice{ListenChoice::When::kHolds, QStringLiteral("velmora_b")}));
    // The hold has gone on: listening begins with the next block.
    QTRY_COMPARE_WITH_TIMEOUT(ListeningOutput(), QString("velmora_b"), kPatienceMs);

    item->trigger();
    QVERIFY(!item->isChecked());
    QCOMPARE(ReadListenChoice(f.store).when, ListenChoice::When::kOff);
    QTRY_COMPARE_WITH_TIMEOUT(ListeningOutput(), QString(), kPatienceMs);
  }

  // The test server's default output feeds its default input: refused, and said on the
  // status line while it lasts.
  void listen_refusesTheDefaultOutput_whenItFeedsTheInput() {
    test::PrivatePulseServer server;
    QVERIFY(server.Started());
    Fixture f("Listen=always");
    QVERIFY(f.Open());
    const QString refused = QStringLiteral("Sound input: default · not listening: the output plays into the input");
    QTRY_COMPARE_WITH_TIMEOUT(f.Status(), refused, kPatienceMs);
    QCOMPARE(ListeningOutput(), QString());
    f.dialog->ListenAction()->trigger();  // off
    QVERIFY(f.Blocks(2));
    QCOMPARE(f.Status(), QStringLiteral("Sound input: default"));
  }
};

QTEST_MAIN(TestListenWindow)
#include "tst_listen_window.moc"
