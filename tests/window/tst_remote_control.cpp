// SPDX-License-Identifier: GPL-3.0-or-later
// Remote control of the search window, offscreen, over real loopback sockets with a recording
// tuner: a remote tuning and step as the buttons make them, before any search too; a Measure
// that a remote command stops is told to the options window; a remote hold level is saved at
// the end, not at once; the command line and the options item start and stop the server.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "fake_sound_input.h"
#include "options_window/search_options_dialog.h"
#include "settings/search_options_store.h"
#include "settings/settings_store.h"
#include "support/ui_test_support.h"
#include "window/remote_control.h"
#include "window/level_bar.h"
#include "window/velmora_dialog.h"

using namespace velmora;
using velmora::test::FakeSoundInput;
using velmora::test::Find;
using velmora::test::OpenWindow;
using velmora::test::PlayBlockAndWait;
using velmora::test::RecordingTuner;
using velmora::test::WithOptionsWindow;

namespace {

quint16 FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

ProgramOptions RemoteOn(quint16 port) {
  ProgramOptions options;
  options.remoteControl = ProgramOptions::RemoteControl{port, {}};
  return options;
}

struct Fixture {
  explicit Fixture(const ProgramOptions& options = RemoteOn(FreePort()), const QByteArray& settings = {}) {
    if (!settings.isEmpty()) {
      QFile file(path);
      if (file.open(QIODevice::WriteOnly)) file.write(settings);
    }
    store = std::make_unique<SettingsStore>(SettingsStore::IniFile{path});
    dialog = std::make_unique<CVelmoraDlg>(tuner, input.Factory(), *store, options);
  }

  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("velmora.conf"));
  std::unique_ptr<SettingsStore> store;
  RecordingTuner tuner;
  FakeSoundInput input;
  std::unique_ptr<CVelmoraDlg> dialog;
  QTcpSocket client;

  bool Open() { return OpenWindow(*dialog); }
  bool Level(int peak) { return PlayBlockAndWait(input, *dialog, peak); }
  SearchOptions Saved() {
    SettingsStore reader(SettingsStore::IniFile{path});
    return ReadSearchOptions(reader);
  }
  bool Connect() {
    if (dialog->Remote() == nullptr) return false;
    client.connectToHost(QHostAddress::LocalHost, dialog->Remote()->Port());
    return client.waitForConnected(5000);
  }
  // One line to the server and its answer, the window's event loop running meanwhile.
  QByteArray Send(const QByteArray& line) {
    client.write(line + '\n');
    if (!QTest::qWaitFor([this] { return client.canReadLine(); }, 5000)) return "no answer";
    return client.readLine().trimmed();
  }
  QString Current() const { return Find<QLineEdit>(*dialog, "IDC_FREQ_CURRENT")->text(); }
};

}  // namespace

class TestRemoteControl : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Before any search a remote tuning or step works on the fields as ">" does; the display and
  // "Current:" show it and f answers it; a search started from afar goes on from there.
  void remoteCommands_beforeAnySearch_workOnTheFields_data() {
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<std::vector<std::int32_t>>("tuned");
    QTest::addColumn<QByteArray>("frequency");  // what f answers afterwards
    QTest::newRow("nothing tuned: Current") << QByteArrayList{} << std::vector<std::int32_t>{} << QByteArray("433000000");
    QTest::newRow("F") << QByteArrayList{"F 433100000"} << std::vector<std::int32_t>{433100} << QByteArray("433100000");
    QTest::newRow("G UP in the fields' step") << QByteArrayList{"G UP"} << std::vector<std::int32_t>{433005}
                                              << QByteArray("433005000");
    QTest::newRow("F then G DOWN") << QByteArrayList{"F 433100000", "G DOWN"}
                                   << std::vector<std::int32_t>{433100, 433095} << QByteArray("433095000");
    QTest::newRow("F then g VFO: from the frequency tuned")
        << QByteArrayList{"F 433100000", "g VFO 0"} << std::vector<std::int32_t>{433100, 433100} << QByteArray("433100000");
    QTest::newRow("F above the fields' end is kept") << QByteArrayList{"F 500000000"}
                                                     << std::vector<std::int32_t>{500000} << QByteArray("500000000");
  }
  void remoteCommands_beforeAnySearch_workOnTheFields() {
    QFETCH(QByteArrayList, lines);
    QFETCH(std::vector<std::int32_t>, tuned);
    QFETCH(QByteArray, frequency);
    Fixture f;
    QVERIFY(f.Open());
    velmora::test::SetFields(*f.dialog, QStringLiteral("433000"), QStringLiteral("433200"), QStringLiteral("5"),
                             QStringLiteral("433000"));
    QVERIFY(f.Connect());
    for (const QByteArray& line : lines) QCOMPARE(f.Send(line), QByteArray("RPRT 0"));
    QCOMPARE(f.tuner.tuned, tuned);
    QCOMPARE(f.Send("f"), frequency);
    if (!tuned.empty()) {
      QCOMPARE(f.Current(), QString::number(tuned.back()));
      QCOMPARE(Find<QLabel>(*f.dialog, "IDC_FREQ_DISPLAY")->text(), QString::number(tuned.back()));
    }
  }

  // A remote tuning while Measure runs stops it, and the options window says so instead of
  // waiting for a result that never comes.
  void remoteTuning_duringMeasure_stopsIt_andTheOptionsWindowSaysSo() {
    Fixture f;
    QVERIFY(f.Open());
    Find<QLineEdit>(*f.dialog, "IDC_FREQ_CURRENT")->setText(QStringLiteral("433050"));
    Find<QPushButton>(*f.dialog, "IDC_SEARCH_UP")->click();
    QVERIFY(f.Level(16000));
    QVERIFY(f.Level(16000));
    QVERIFY(f.Connect());
    bool stopped = false;
    QVERIFY(WithOptionsWindow(*f.dialog, [&](CSearchOptionsDlg& options) {
      Find<QPushButton>(options, "IDC_MEASURE")->click();
      if (!options.Measuring()) return options.reject();
      f.Send("F 433100000");
      stopped = !options.Measuring() && Find<QLabel>(options, "IDC_MEASURE_STATUS")->text() ==
                                            QStringLiteral("Measure stopped by remote control.");
      options.reject();
    }));
    QVERIFY(stopped);
    QCOMPARE(f.tuner.tuned.back(), 433100);
    QCOMPARE(f.Current(), QStringLiteral("433100"));
  }

  // L SQL holds at once and is saved when the window ends, not at every change.
  void remoteHoldLevel_holdsAtOnce_andIsSavedAtTheEnd() {
    Fixture f;
    QVERIFY(f.Open());
    QVERIFY(f.Connect());
    QCOMPARE(f.Send("L SQL 0.5"), QByteArray("RPRT 0"));
    QCOMPARE(f.dialog->Options().holdLevel, 16384);
    QCOMPARE(Find<LevelBar>(*f.dialog, "IDC_LEVEL")->HoldLevel(), 16384);  // the bar's mark moves with it
    QCOMPARE(f.Saved().holdLevel, kHoldLevel);
    Find<QPushButton>(*f.dialog, "IDC_SEARCH_UP")->click();
    QVERIFY(f.Level(10000));  // loud by the old level, quiet by the new: steps on
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{433000, 433001}));
    f.dialog->reject();
    QCOMPARE(f.Saved().holdLevel, 16384);
    QVERIFY(!f.Saved().remoteControl);
  }

  // The options item runs the server on 4532 for every run; the command line runs it whatever
  // the item says.
  void optionsItem_startsAndStopsTheServer_theCommandLineKeepsIt_data() {
    QTest::addColumn<bool>("fromCommandLine");
    QTest::newRow("options item only") << false;
    QTest::newRow("command line too") << true;
  }
  void optionsItem_startsAndStopsTheServer_theCommandLineKeepsIt() {
    QFETCH(bool, fromCommandLine);
    {
      QTcpServer probe;
      if (!probe.listen(QHostAddress::LocalHost, kRigctlDefaultPort)) QSKIP("port 4532 is in use on this machine");
    }
    const quint16 port = FreePort();
    Fixture f(fromCommandLine ? RemoteOn(port) : ProgramOptions{}, "[Options]\nRemoteControl=1\n");
    QVERIFY(f.Open());
    QVERIFY(f.dialog->Remote() != nullptr);
    QCOMPARE(f.dialog->Remote()->Port(), fromCommandLine ? port : kRigctlDefaultPort);
    QVERIFY(WithOptionsWindow(*f.dialog, [](CSearchOptionsDlg& options) {
      auto* item = Find<QCheckBox>(options, "IDC_REMOTE_CONTROL");
      QVERIFY(item->isChecked());
      item->setChecked(false);
      Find<QPushButton>(options, "IDOK")->click();
    }));
    QVERIFY(!f.Saved().remoteControl);
    QCOMPARE(f.dialog->Remote() != nullptr, fromCommandLine);
    QVERIFY(WithOptionsWindow(*f.dialog, [](CSearchOptionsDlg& options) {
      Find<QCheckBox>(options, "IDC_REMOTE_CONTROL")->setChecked(true);
      Find<QPushButton>(options, "IDOK")->click();
    }));
    QVERIFY(f.Saved().remoteControl);
    QVERIFY(f.dialog->Remote() != nullptr);
    QVERIFY(f.Connect());
    QCOMPARE(f.Send("f"), QByteArray("433000000"));
    // Nothing is served once the window has ended.
    f.dialog->reject();
    QVERIFY(f.dialog->Remote() == nullptr);
    QVERIFY(QTest::qWaitFor([&] { return f.client.state() == QAbstractSocket::UnconnectedState; }, 5000));
  }

  // Without the command line or the item nothing listens.
  void byDefault_nothingListens() {
    Fixture f(ProgramOptions{});
    QVERIFY(f.Open());
    QVERIFY(f.dialog->Remote() == nullptr);
  }

  // A port that is taken: said on stderr, and the window runs without remote control.
  void takenPort_isSaid_andTheWindowRunsWithout() {
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    Fixture f(RemoteOn(taken.serverPort()));
    QVERIFY(f.Open());
    QVERIFY(f.dialog->Remote() == nullptr);
    Find<QPushButton>(*f.dialog, "IDC_TUNE_UP")->click();
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{433001}));
  }
};

QTEST_MAIN(TestRemoteControl)
#include "tst_remote_control.moc"
