// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under a private X server and the private sound server: it opens its
// window, records (silence lets a search move on, a loud input holds it), ends with status 0
// on Esc, and leaves the fields in its settings file. Driven with keys through xdotool, as a
// user would: the focus starts in "Start:", and the tab order leads from there to ">>".
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <functional>

namespace {

const QString kExecutable = QStringLiteral(VELMORA_EXECUTABLE);

QString StoreFile(const QString& applicationName) {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Local AppWizard-Generated Applications/") + applicationName +
         QStringLiteral(".conf");
}

QString Stored(const QString& applicationName, const char* value) {
  const QSettings stored(StoreFile(applicationName), QSettings::IniFormat);
  return stored.value(QStringLiteral("Data/") + QLatin1String(value)).toString();
}

bool Xdotool(const QStringList& arguments, QString* output = nullptr, int timeoutMs = 10000) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), arguments);
  if (!xdotool.waitForFinished(timeoutMs)) {
    xdotool.kill();
    xdotool.waitForFinished();
    return false;
  }
  if (output != nullptr) *output = QString::fromLocal8Bit(xdotool.readAllStandardOutput()).trimmed();
  return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// Whether the sound server lists a stream of `kind` ("source-outputs", "sink-inputs") that
// process `pid` opened.
bool PulseListHas(const QString& kind, qint64 pid) {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), kind});
  if (!pactl.waitForFinished(5000)) return false;
  return QString::fromUtf8(pactl.readAllStandardOutput())
      .contains(QStringLiteral("application.process.id = \"%1\"").arg(pid));
}

// 1 kHz at half of full scale, mono 16-bit 48000 Hz: far above the hold level.
QByteArray LoudTone(int seconds) {
  QByteArray samples;
  samples.resize(seconds * 48000 * 2);
  for (int i = 0; i < seconds * 48000; ++i) {
    const auto value = static_cast<qint16>(std::lround(16384.0 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0)));
    samples[2 * i] = static_cast<char>(value & 0xff);
    samples[2 * i + 1] = static_cast<char>((value >> 8) & 0xff);
  }
  return samples;
}

struct Run {
  int exitCode = -1;
  bool exitedNormally = false;
  bool windowSeen = false;
};

enum class Ending { Escape, TerminateSignal, HangUpSignal };

// Starts `program`, waits for its window, sets "Step:" to `step`, presses ">>" (four Tabs from
// "Start:"), lets it run for `searchMs`, ends it (Esc, or a signal as a logout sends) and
// waits for the process to end.
Run RunSearch(const QString& program, const QString& step, int searchMs,
              Ending ending = Ending::Escape) {
  Run run;
  QProcess velmora;
  velmora.setProcessChannelMode(QProcess::ForwardedChannels);
  velmora.start(program, {});
  if (!velmora.waitForStarted(10000)) return run;

  QString window;
  run.windowSeen = Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--pid"),
                            QString::number(velmora.processId()), QStringLiteral("--name"),
                            QStringLiteral("^Velmora v1\\.0 by ")},
                           &window, 20000);
  if (run.windowSeen) {
    window = window.section(QLatin1Char('\n'), 0, 0);
    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    // The program records: its stream is on the sound server.
    if (!QTest::qWaitFor([&] { return PulseListHas(QStringLiteral("source-outputs"), velmora.processId()); }, 10000))
      qWarning("the program's recording stream never showed on the sound server");
    Xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"),
             QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
    Xdotool({QStringLiteral("type"), step});
    Xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"),
             QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    QTest::qWait(searchMs);
    if (ending == Ending::Escape) Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    else ::kill(static_cast<pid_t>(velmora.processId()), ending == Ending::TerminateSignal ? SIGTERM : SIGHUP);
  }
  if (!velmora.waitForFinished(10000)) {
    velmora.kill();
    velmora.waitForFinished();
    return run;
  }
  run.exitedNormally = velmora.exitStatus() == QProcess::NormalExit;
  run.exitCode = velmora.exitCode();
  return run;
}

// The visible windows of process `pid`, as X window ids.
QStringList VisibleWindowsOf(qint64 pid) {
  QString output;
  Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
           QString::number(pid), QStringLiteral("--name"), QString()},
          &output);
  return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Polls until `condition` holds, for at most ~20 s (a bound against a hang, not a measure).
bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    QTest::qWait(100);
  }
  return condition();
}

enum class OpenAbove { ContextMenu, AboutBox };

// Starts the program, types `step` into "Step:", opens the context menu (and from it the About
// box), sends `signal` while that is open and waits for the program to end.
Run RunSignalAbove(OpenAbove above, int signal, const QString& step) {
  Run run;
  QProcess velmora;
  velmora.setProcessChannelMode(QProcess::ForwardedChannels);
  velmora.start(kExecutable, {});
  if (!velmora.waitForStarted(10000)) return run;
  const qint64 pid = velmora.processId();

  QString window;
  run.windowSeen = Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--pid"),
                            QString::number(pid), QStringLiteral("--name"),
                            QStringLiteral("^Velmora v1\\.0 by ")},
                           &window, 20000);
  bool opened = false;
  if (run.windowSeen) {
    window = window.section(QLatin1Char('\n'), 0, 0);
    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    Xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"),
             QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
    Xdotool({QStringLiteral("type"), step});
    const QStringList before = VisibleWindowsOf(pid);
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("20"),
             QStringLiteral("20"), QStringLiteral("click"), QStringLiteral("3")});
    QString menu;
    opened = Eventually([&] {
      for (const QString& shown : VisibleWindowsOf(pid))
        if (!before.contains(shown)) menu = shown;
      return !menu.isEmpty();
    });
    if (opened && above == OpenAbove::AboutBox) {
      // A click on the menu's last item, About: keys sent the moment the menu is mapped may
      // reach the window before the menu has taken the keyboard, and Enter there ends the
      // program.
      QString geometry;
      Xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), menu}, &geometry);
      int height = 0;
      for (const QString& line : geometry.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("HEIGHT="))) height = line.mid(7).toInt();
      Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), menu, QStringLiteral("20"),
               QString::number(height - 10), QStringLiteral("click"), QStringLiteral("1")});
      opened = Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                        QStringLiteral("^About Velmora$")},
                       nullptr, 20000);
    }
  }
  if (opened) ::kill(static_cast<pid_t>(pid), signal);
  if (!opened || !velmora.waitForFinished(10000)) {
    velmora.kill();
    velmora.waitForFinished();
    run.windowSeen = run.windowSeen && opened;
    return run;
  }
  run.exitedNormally = velmora.exitStatus() == QProcess::NormalExit;
  run.exitCode = velmora.exitCode();
  return run;
}

}  // namespace

class TestVelmoraExecutable : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(QFile::exists(kExecutable), qPrintable(kExecutable));
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (xvfb-run)");
    QDir(QFileInfo(StoreFile(QStringLiteral("velmora"))).absolutePath()).removeRecursively();
  }

  void search_movesOnInSilence_andEscSavesTheFields() {
    const Run run = RunSearch(kExecutable, QStringLiteral("2"), 1500);
    QVERIFY(run.windowSeen);
    QVERIFY(run.exitedNormally);
    QCOMPARE(run.exitCode, 0);

    QCOMPARE(Stored(QStringLiteral("velmora"), "FreqStart"), QStringLiteral("433000"));
    QCOMPARE(Stored(QStringLiteral("velmora"), "FreqEnd"), QStringLiteral("433200"));
    QCOMPARE(Stored(QStringLiteral("velmora"), "FreqStep"), QStringLiteral("2"));  // the keys arrived
    const int current = Stored(QStringLiteral("velmora"), "FreqCurrent").toInt();
    QVERIFY2(current != 433000, "the capture never delivered a level");
    // About one step of 2 per 100 ms block over 1.5 s; generous bounds against a slow machine.
    QVERIFY2(current >= 433000 + 2 * 3 && current <= 433000 + 2 * 40, qPrintable(QString::number(current)));
    QCOMPARE(current % 2, 0);
  }

  void search_holds_whenTheInputIsLoud() {
    // ">>" from rest tunes "Current:" as the last run left it; with every block loud the
    // search must stay there.
    const QString before = Stored(QStringLiteral("velmora"), "FreqCurrent");
    // pacat plays the tone from a file: fed through a pipe, it would run dry whenever this
    // test's thread waits on xdotool, and the silence would let the search step. Long enough to
    // outlast a slow start of the program.
    QTemporaryDir toneDir;
    const QString toneFile = toneDir.filePath(QStringLiteral("tone.raw"));
    {
      QFile file(toneFile);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QCOMPARE(file.write(LoudTone(30)), qint64{30 * 48000 * 2});
    }
    QProcess tone;
    tone.start(QStringLiteral("pacat"),
               {QStringLiteral("--playback"), QStringLiteral("--device=velmora_a"), QStringLiteral("--raw"),
                QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
                QStringLiteral("--latency-msec=250"), QStringLiteral("--client-name=velmora-loud"), toneFile});
    QVERIFY(tone.waitForStarted(5000));
    QVERIFY(QTest::qWaitFor([&] { return PulseListHas(QStringLiteral("sink-inputs"), tone.processId()); }, 10000));

    const Run run = RunSearch(kExecutable, QStringLiteral("3"), 1500);
    tone.kill();
    tone.waitForFinished();
    QVERIFY(run.windowSeen);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(Stored(QStringLiteral("velmora"), "FreqStep"), QStringLiteral("3"));
    QCOMPARE(Stored(QStringLiteral("velmora"), "FreqCurrent"), before);
  }

  void copyUnderAnotherName_keepsItsOwnStore() {
    const QString before = Stored(QStringLiteral("velmora"), "FreqCurrent");
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("Other"));
    QVERIFY(QFile::copy(kExecutable, other));
    QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const Run run = RunSearch(other, QStringLiteral("5"), 200);
    QVERIFY(run.windowSeen);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFile::exists(StoreFile(QStringLiteral("Other"))));
    QCOMPARE(Stored(QStringLiteral("Other"), "FreqStep"), QStringLiteral("5"));
    QCOMPARE(Stored(QStringLiteral("Other"), "FreqStart"), QStringLiteral("433000"));
    QCOMPARE(Stored(QStringLiteral("velmora"), "FreqCurrent"), before);
  }

  void signalFromLogout_endsWithStatus0_andSavesTheFields_data() {
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("step");
    QTest::newRow("SIGTERM") << static_cast<int>(Ending::TerminateSignal) << QStringLiteral("7");
    QTest::newRow("SIGHUP") << static_cast<int>(Ending::HangUpSignal) << QStringLiteral("9");
  }

  void signalFromLogout_endsWithStatus0_andSavesTheFields() {
    QFETCH(int, ending);
    QFETCH(QString, step);
    const Run run = RunSearch(kExecutable, step, 300, static_cast<Ending>(ending));
    QVERIFY(run.windowSeen);
    QVERIFY(run.exitedNormally);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(Stored(QStringLiteral("velmora"), "FreqStep"), step);
  }

  // The menu or box runs a loop of its own above the window's: the signal must close it too,
  // or the window would hide and the process live on.
  void signal_whileMenuOrAboutBoxIsOpen_closesItEndsWithStatus0AndSaves_data() {
    QTest::addColumn<int>("above");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("step");
    QTest::newRow("context menu, SIGTERM") << static_cast<int>(OpenAbove::ContextMenu) << SIGTERM << QStringLiteral("11");
    QTest::newRow("context menu, SIGINT") << static_cast<int>(OpenAbove::ContextMenu) << SIGINT << QStringLiteral("12");
    QTest::newRow("About box, SIGHUP") << static_cast<int>(OpenAbove::AboutBox) << SIGHUP << QStringLiteral("13");
    QTest::newRow("About box, SIGTERM") << static_cast<int>(OpenAbove::AboutBox) << SIGTERM << QStringLiteral("14");
  }

  void signal_whileMenuOrAboutBoxIsOpen_closesItEndsWithStatus0AndSaves() {
    QFETCH(int, above);
    QFETCH(int, signal);
    QFETCH(QString, step);
    const Run run = RunSignalAbove(static_cast<OpenAbove>(above), signal, step);
    QVERIFY2(run.windowSeen, "the window, or the menu or box above it, never showed");
    QVERIFY2(run.exitedNormally, "the program still ran after the signal");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(Stored(QStringLiteral("velmora"), "FreqStep"), step);
  }
};

QTEST_GUILESS_MAIN(TestVelmoraExecutable)
#include "tst_velmora_executable.moc"
