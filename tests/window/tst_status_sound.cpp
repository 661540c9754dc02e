// SPDX-License-Identifier: GPL-3.0-or-later
// The window's status line against the real sound input (libpulse): a sound server that is not
// there, one that dies while the window records and one that freezes. Each case starts a server
// of its own, so the shared test server is never disturbed.
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "capture/capture_source.h"
#include "capture/capture_test_support.h"
#include "session/level_notification_queue.h"
#include "settings/settings_store.h"
#include "window/velmora_dialog.h"
#include "support/ui_test_support.h"

using namespace velmora;
using velmora::test::Label;
using velmora::test::PrivatePulseServer;
using velmora::test::RecordingTuner;

namespace {

constexpr int kPatienceMs = 15000;  // against a hang only

const QString kPlain = QStringLiteral("Sound input: default");
const QString kServerTrouble = kPlain + QStringLiteral(" · sound server not reachable");
const QString kSilent = kPlain + QStringLiteral(" · no audio from the input");

struct Fixture {
  QTemporaryDir dir;
  SettingsStore store{SettingsStore::IniFile{dir.filePath(QStringLiteral("velmora.conf"))}};
  RecordingTuner tuner;  // says nothing about the receiver: only sound troubles show
  std::unique_ptr<CVelmoraDlg> dialog = std::make_unique<CVelmoraDlg>(tuner, &MakePulseCaptureSource, store);

  bool Open() {
    dialog->show();
    return QTest::qWaitForWindowActive(dialog.get());
  }
  QString Status() const { return Label(*dialog, "IDC_STATUS")->text(); }
  // Waits for `count` more blocks to reach the window.
  bool Blocks(int count) {
    QSignalSpy handled(dialog->findChild<LevelNotificationQueue*>(), &LevelNotificationQueue::levelReady);
    for (int i = 0; i < 200 && handled.size() < count; ++i) handled.wait(100);
    return handled.size() >= count;
  }
};

}  // namespace

class TestStatusSound : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void noServer_atStart_isNotReachable() {
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/velmora-no-server");
    Fixture f;
    QVERIFY(f.Open());
    QTRY_COMPARE_WITH_TIMEOUT(f.Status(), kServerTrouble, kPatienceMs);
    qputenv("PULSE_SERVER", saved);
  }

  void serverKilled_whileRecording_isNotReachable() {
    PrivatePulseServer server;
    QVERIFY(server.Started());
    Fixture f;
    QVERIFY(f.Open());
    QVERIFY(f.Blocks(3));
    QCOMPARE(f.Status(), kPlain);
    QVERIFY(server.Kill());
    QTRY_COMPARE_WITH_TIMEOUT(f.Status(), kServerTrouble, kPatienceMs);
  }

  // A frozen server still holds the connection: the input is silent, and speaks again when
  // the server goes on.
  void serverFrozen_isNoAudio_untilItGoesOn() {
    PrivatePulseServer server;
    QVERIFY(server.Started());
    Fixture f;
    QVERIFY(f.Open());
    QVERIFY(f.Blocks(3));
    QVERIFY(server.Freeze());
    QTRY_COMPARE_WITH_TIMEOUT(f.Status(), kSilent, kPatienceMs);
    QVERIFY(server.Thaw());
    QTRY_COMPARE_WITH_TIMEOUT(f.Status(), kPlain, kPatienceMs);
  }
};

QTEST_MAIN(TestStatusSound)
#include "tst_status_sound.moc"
