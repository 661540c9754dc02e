// SPDX-License-Identifier: GPL-3.0-or-later
// The real program in a real window (Xvfb) with the simulated receiver, while things go wrong
// under it: the sound server dies or freezes in the middle of a search, the dongle never
// answers for a long stretch, or the hits file's lock is held by another program. The window must stay responsive, end on Esc within 2 s and keep
// the fields; the search must not pile up work.
//
// Each test has a sound server of its own, which it may kill or freeze.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "capture_test_support.h"
#include "e2e_session.h"
#include "process_usage.h"
#include "unix_socket_peers.h"

namespace {

constexpr int kStart = 433000;
constexpr int kEnd = 433200;

QString S(int value) { return QString::number(value); }

// The pid of this session's velmora: the program whose environment names the session's agent
// socket (the simulated receiver has it too, but is another executable).
qint64 ProgramPid(const E2eSession& session) {
  const QByteArray socketSetting =
      "VELMORA_AGENT_SOCKET=" + QFile::encodeName(QFileInfo(session.LogPath()).absolutePath()) + "/agent.sock";
  const QString program = QFileInfo(QStringLiteral(VELMORA_PROGRAM)).canonicalFilePath();
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool isPid = false;
    const qint64 pid = entry.toLongLong(&isPid);
    if (!isPid) continue;
    if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != program) continue;
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly)) continue;
    if (environ.readAll().split('\0').contains(socketSetting)) return pid;
  }
  return -1;
}

QByteArray EnvironmentOf(qint64 pid, const QByteArray& name) {
  QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
  if (!environ.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& setting : environ.readAll().split('\0'))
    if (setting.startsWith(name + '=')) return setting.mid(name.size() + 1);
  return {};
}

// The descriptors the program holds, each as what it refers to ("socket:[1234]", a path, ...).
// Left out are umockdev's connections to its ioctl handlers: its open() wrapper makes one even
// for an open that fails, as one racing an unplug does, and keeps that one for good, out of the
// program's sight.
QStringList DescriptorsOf(qint64 pid) {
  const QByteArray umockdevDir = EnvironmentOf(pid, "UMOCKDEV_DIR");
  const QSet<quint32> umockdevOwn =
      umockdevDir.isEmpty() ? QSet<quint32>{} : velmora::test::UnixSocketsConnectedUnder(umockdevDir + "/ioctl/");
  const QString dir = QStringLiteral("/proc/%1/fd").arg(pid);
  QStringList descriptors;
  for (const QString& fd : QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[256] = {};
    const ssize_t length = ::readlink(QFile::encodeName(dir + QLatin1Char('/') + fd).constData(), target, sizeof target - 1);
    if (length < 0) continue;  // closed meanwhile
    const QByteArray refersTo(target, static_cast<int>(length));
    if (refersTo.startsWith("socket:[") && umockdevOwn.contains(refersTo.mid(8).chopped(1).toUInt())) continue;
    descriptors << fd + QStringLiteral(" -> ") + QString::fromLocal8Bit(refersTo);
  }
  return descriptors;
}

// The fewest descriptors seen over a few looks: a tuning under way holds the device open for a
// moment, a descriptor kept for good shows in every look.
QStringList SettledDescriptorsOf(qint64 pid) {
  QStringList fewest = DescriptorsOf(pid);
  for (int look = 1; look < 8; ++look) {
    QTest::qWait(23);
    QStringList now = DescriptorsOf(pid);
    if (now.size() < fewest.size()) fewest = std::move(now);
  }
  return fewest;
}

std::int64_t ResidentKiBOf(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// The slowest of `count` round trips to the agent, which answers on the window's thread: a
// window busy with anything else answers late.
qint64 SlowestAnswerMs(E2eSession& session, int count) {
  qint64 slowest = 0;
  for (int i = 0; i < count; ++i) {
    QElapsedTimer timer;
    timer.start();
    if (session.Request(QStringLiteral("focus")).startsWith(QLatin1String("error"))) return 1000000;
    slowest = std::max(slowest, timer.elapsed());
    QTest::qWait(20);
  }
  return slowest;
}

// Esc; the program must end, with status 0, within 2 s.
void EndWithEscape(E2eSession& session) {
  QElapsedTimer closing;
  closing.start();
  QVERIFY(session.Key(QStringLiteral("-"), QStringLiteral("Escape")));
  QCOMPARE(session.WaitForExit(5000), 0);
  QVERIFY2(closing.elapsed() < 2000, qPrintable(QStringLiteral("closing took %1 ms").arg(closing.elapsed())));
}

void CompareSaved(const E2eSession& session, const QString& current, const QString& step) {
  QSettings saved(session.SettingsPath(), QSettings::IniFormat);
  QCOMPARE(saved.value(QStringLiteral("Data/FreqStart")).toString(), S(kStart));
  QCOMPARE(saved.value(QStringLiteral("Data/FreqCurrent")).toString(), current);
  QCOMPARE(saved.value(QStringLiteral("Data/FreqEnd")).toString(), S(kEnd));
  QCOMPARE(saved.value(QStringLiteral("Data/FreqStep")).toString(), step);
}

// Whether process `pid` waits in /proc/locks for a lock another process holds.
bool WaitsForALock(qint64 pid) {
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return false;
  // A waiter's line: "1: -> FLOCK  ADVISORY  WRITE <pid> <device>:<inode> 0 EOF".
  for (const QByteArray& line : locks.readAll().split('\n')) {
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() > 5 && words[1] == "->" && words[2] == "FLOCK" && words[5].toLongLong() == pid) return true;
  }
  return false;
}

}  // namespace

class TestE2eFaults : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void window_staysResponsiveAndEndsOnEscape_whenSoundServerFailsDuringSearch_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("server killed") << QStringLiteral("kill");
    QTest::newRow("server frozen") << QStringLiteral("freeze");
  }

  // With the server gone no block arrives, so the search stops stepping by itself; the buttons
  // still work, and ending saves the fields as always.
  void window_staysResponsiveAndEndsOnEscape_whenSoundServerFailsDuringSearch() {
    QFETCH(QString, failure);
    velmora::test::PrivatePulseServer server;
    QVERIFY(server.Started());
    E2eSession session;
    session.WriteSettings(S(kStart), S(kStart), S(kEnd), S(1));
    QVERIFY2(session.Start({QStringLiteral("--scenario"), QStringLiteral("quiet")}), qPrintable(session.Error()));
    QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
    QVERIFY(session.WaitForTunings(5, 3000));

    QVERIFY(failure == QLatin1String("kill") ? server.Kill() : server.Freeze());
    const int stoppedAt = session.WaitForHold(500, 3000);
    QVERIFY2(stoppedAt > 0, "the search went on stepping without any sound");
    QCOMPARE(session.Text(QStringLiteral("IDC_FREQ_CURRENT")), S(stoppedAt));

    const qint64 slowest = SlowestAnswerMs(session, 20);
    QVERIFY2(slowest < 500, qPrintable(QStringLiteral("the window took %1 ms to answer").arg(slowest)));
    const qsizetype before = session.Tuned().size();
    QVERIFY(session.Click(QStringLiteral("IDC_TUNE_UP")));
    QVERIFY(session.WaitForTunings(static_cast<int>(before) + 1, 2000));
    QCOMPARE(session.Tuned().back(), stoppedAt + 1);
    QVERIFY(session.SetText(QStringLiteral("IDC_FREQ_STEP"), QStringLiteral("5")));

    EndWithEscape(session);
    CompareSaved(session, S(stoppedAt + 1), QStringLiteral("5"));
  }

  // The program records from a server of its own, apart from the one the simulated receiver
  // plays into, so that server can die, be missing or freeze alone. Its sinks carry silence,
  // on which a search steps once a block; while the server is away no block comes and the
  // search waits. Once it is back the search steps again, without a hand on the window.
  void search_stepsAgain_whenSoundServerComesBack_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("killed and started again") << QStringLiteral("killed");
    QTest::newRow("missing at start") << QStringLiteral("late");
    QTest::newRow("frozen past the start") << QStringLiteral("frozen");
  }
  void search_stepsAgain_whenSoundServerComesBack() {
    QFETCH(QString, how);
    using velmora::test::PrivatePulseServer;
    PrivatePulseServer audio;  // what the simulated receiver plays into
    QVERIFY(audio.Started());
    PrivatePulseServer server(how == QLatin1String("late") ? PrivatePulseServer::Begin::kNotYet
                                                          : PrivatePulseServer::Begin::kRunning);
    if (how != QLatin1String("late")) QVERIFY(server.Started());
    if (how == QLatin1String("frozen")) QVERIFY(server.Freeze());
    E2eSession session;
    session.WriteSettings(S(kStart), S(kStart), S(kStart + 10000), S(1));
    QVERIFY2(session.Start({QStringLiteral("--scenario"), QStringLiteral("quiet"), QStringLiteral("--server"),
                            audio.Address()},
                           {}, false),
             qPrintable(session.Error()));
    QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
    if (how == QLatin1String("killed")) {
      QVERIFY(session.WaitForTunings(5, 10000));
      QVERIFY(server.Kill());
    }
    QTRY_VERIFY_WITH_TIMEOUT(session.Text(QStringLiteral("IDC_STATUS")).endsWith(QLatin1String("sound server not reachable")),
                             20000);
    const int waitingAt = session.WaitForHold(500, 5000);
    QVERIFY2(waitingAt > 0, "the search stepped without a sound server");
    const qsizetype before = session.Tuned().size();

    QElapsedTimer back;
    QVERIFY(how == QLatin1String("frozen") ? server.Thaw() : server.Start());
    back.start();
    QVERIFY2(session.WaitForTunings(static_cast<int>(before) + 1, 30000), "no step since the server came back");
    const qint64 firstStepMs = back.elapsed();
    QVERIFY(session.WaitForTunings(static_cast<int>(before) + 3, 10000));
    const QVector<int> tuned = session.Tuned();
    QCOMPARE(tuned[before], waitingAt + 1);  // goes on from where it waited
    QCOMPARE(tuned[before + 1], waitingAt + 2);
    qInfo("sound server %s: first step %lld ms after it was back", qPrintable(how),
          static_cast<long long>(firstStepMs));
    QTRY_VERIFY_WITH_TIMEOUT(!session.Text(QStringLiteral("IDC_STATUS")).contains(QLatin1String("sound server")), 5000);
    EndWithEscape(session);
  }

  // Unplugged and plugged back again and again in the middle of a search: each time the tuning
  // resumes where the search has got to, and the program keeps no descriptor of a gone device.
  void search_resumesAndKeepsNothing_overRepeatedUnplugging() {
    velmora::test::PrivatePulseServer server;
    QVERIFY(server.Started());
    E2eSession session;
    session.WriteSettings(S(kStart), S(kStart), S(kStart + 10000), S(1));
    QVERIFY2(session.Start({QStringLiteral("--scenario"), QStringLiteral("quiet")}), qPrintable(session.Error()));
    const qint64 pid = ProgramPid(session);
    QVERIFY(pid > 0);
    QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
    QVERIFY(session.WaitForTunings(5, 3000));
    const QStringList descriptors = SettledDescriptorsOf(pid);

    for (int cycle = 0; cycle < 10; ++cycle) {
      session.SignalReceiver(SIGUSR1);
      QTest::qWait(150 + 37 * cycle);  // unplugged at varying points of the exchange
      const qsizetype unplugged = session.Tuned().size();
      session.SignalReceiver(SIGUSR2);
      // Resumed: two tunings in a row one step apart (a tuning racing the device's return may
      // miss it, as with a real replug).
      QElapsedTimer resuming;
      resuming.start();
      bool resumed = false;
      while (!resumed && resuming.elapsed() < 3000) {
        const QVector<int> tuned = session.Tuned();
        resumed = tuned.size() >= unplugged + 2 && tuned.back() == tuned[tuned.size() - 2] + 1;
        if (!resumed) QTest::qWait(20);
      }
      QVERIFY2(resumed, qPrintable(QStringLiteral("tuning did not resume in order, cycle %1").arg(cycle)));
    }
    QTest::qWait(300);
    const QStringList after = SettledDescriptorsOf(pid);
    QStringList added = after;
    for (const QString& descriptor : descriptors) added.removeOne(descriptor);
    QVERIFY2(after.size() <= descriptors.size(),
             qPrintable(QStringLiteral("%1 descriptors open, %2 before; new: %3")
                            .arg(after.size())
                            .arg(descriptors.size())
                            .arg(added.join(QStringLiteral(", ")))));
    EndWithEscape(session);
  }

  // Every tuning waits out the reply timeout: the search still makes one step per block, the
  // display keeps up with the dongle, and neither memory nor the window's queue grows.
  void search_keepsPaceWithoutBacklog_whenDongleNeverAnswers() {
    velmora::test::PrivatePulseServer server;
    QVERIFY(server.Started());
    E2eSession session;
    // Wide enough that the search does not wrap during the run.
    session.WriteSettings(S(kStart), S(kStart), S(kStart + 10000), S(1));
    QVERIFY2(session.Start({QStringLiteral("--scenario"), QStringLiteral("quiet"),
                            QStringLiteral("--never-answers"), QStringLiteral("0")}),
             qPrintable(session.Error()));
    const qint64 pid = ProgramPid(session);
    QVERIFY(pid > 0);
    QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
    QVERIFY(session.WaitForTunings(30, 6000));
    const std::int64_t residentAtStart = ResidentKiBOf(pid);
    const qsizetype tunedAtStart = session.Tuned().size();

    QElapsedTimer running;
    running.start();
    qint64 slowest = 0;
    while (running.elapsed() < 15000) slowest = std::max(slowest, SlowestAnswerMs(session, 10));
    const double seconds = static_cast<double>(running.elapsed()) / 1000.0;

    const QVector<LoggedReport> reports = session.Reports();
    const double stepsPerSecond = static_cast<double>(reports.size() - tunedAtStart) / seconds;
    QVERIFY2(stepsPerSecond > 9.0 && stepsPerSecond < 11.0,
             qPrintable(QStringLiteral("%1 steps per second").arg(stepsPerSecond)));
    // The window answers between two tunings (each blocks it for the reply timeout).
    QVERIFY2(slowest < 300, qPrintable(QStringLiteral("the window took %1 ms to answer").arg(slowest)));
    // No backlog. The window shows a frequency as it hands it to the receiver's worker, so for
    // the time of one exchange the display is one step past the last tuning the dongle got; and
    // the search may step between two looks, so the display is read between two looks at the
    // dongle's log: it lies from the first look's last tuning to one step past the second's.
    const int tunedBefore = session.Tuned().back();
    const int shown = session.Text(QStringLiteral("IDC_FREQ_DISPLAY")).toInt();
    const int tunedAfter = session.Tuned().back();
    QVERIFY2(shown >= tunedBefore && shown <= tunedAfter + 1,
             qPrintable(QStringLiteral("shows %1, last tuned %2, then %3").arg(shown).arg(tunedBefore).arg(tunedAfter)));
    const std::int64_t growthKiB = ResidentKiBOf(pid) - residentAtStart;
    qInfo("never-answering dongle: %.2f steps/s, slowest answer %lld ms, memory grew by %lld KiB",
          stepsPerSecond, static_cast<long long>(slowest), static_cast<long long>(growthKiB));
    if (velmora::test::kResidentMemoryIsMeaningful)
      QVERIFY2(growthKiB < 2048, qPrintable(QStringLiteral("grew by %1 KiB").arg(growthKiB)));

    EndWithEscape(session);
  }

  // A write the dongle takes a minute over: ending waits only a bounded time for the receiver's
  // thread, saves the fields as shown (the tuning behind the stuck one was never sent) and
  // ends the process there, so no destructor runs under the stuck thread.
  void ending_savesTheFieldsAndEndsAtOnce_whenAWriteIsStuck() {
    velmora::test::PrivatePulseServer server;
    QVERIFY(server.Started());
    E2eSession session;
    session.WriteSettings(S(kStart), S(kStart), S(kEnd), S(1));
    QVERIFY2(session.Start({QStringLiteral("--scenario"), QStringLiteral("quiet"),
                            QStringLiteral("--write-delay"), QStringLiteral("60000")}),
             qPrintable(session.Error()));
    QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
    QVERIFY(session.WaitForTunings(1, 5000));  // logged as it arrives, its write held
    QVERIFY(session.Click(QStringLiteral("IDC_TUNE_UP")));
    QCOMPARE(session.Text(QStringLiteral("IDC_FREQ_DISPLAY")), S(kStart + 1));

    EndWithEscape(session);
    CompareSaved(session, S(kStart + 1), S(1));
    QCOMPARE(session.Tuned(), QVector<int>{kStart});
    QVERIFY2(!QFile::exists(session.ThreadsAfterMainPath()), "main() returned under a stuck thread");
  }

  void signal_endsTheProgramAndSavesTheFields_whenAHitsWriteIsStuck_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("step");
    QTest::newRow("SIGTERM") << SIGTERM << QStringLiteral("7");
    QTest::newRow("SIGINT") << SIGINT << QStringLiteral("8");
    QTest::newRow("SIGHUP") << SIGHUP << QStringLiteral("9");
  }

  // Another program holds the hits file's lock for good (an instance stopped in a debugger, a
  // tool that never lets go), so the first hit's append waits in flock() on the file thread.
  // A logout's or a terminal's signal still ends the program: the window ends as on its close
  // box, the file thread is left to its wait, and the fields typed are saved.
  void signal_endsTheProgramAndSavesTheFields_whenAHitsWriteIsStuck() {
    QFETCH(int, signal);
    QFETCH(QString, step);
    velmora::test::PrivatePulseServer server;
    QVERIFY(server.Started());
    QTemporaryDir folder;
    const QString hitsPath = folder.filePath(QStringLiteral("hits.csv"));
    const int holder = ::open(QFile::encodeName(hitsPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(holder >= 0);
    const auto release = qScopeGuard([holder] { ::close(holder); });
    QCOMPARE(::flock(holder, LOCK_EX), 0);

    E2eSession session;
    session.WriteSettings(S(kStart), S(kStart), S(kEnd), QStringLiteral("5"));
    // The demo's channels hold the search within its first lap.
    QVERIFY2(session.Start({QStringLiteral("--scenario"), QStringLiteral("demo")}, {QStringLiteral("--hits"), hitsPath}),
             qPrintable(session.Error()));
    const qint64 pid = ProgramPid(session);
    QVERIFY(pid > 0);
    QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
    QVERIFY2(QTest::qWaitFor([pid] { return WaitsForALock(pid); }, 60000), "no hit's append came to wait for the lock");
    QVERIFY(session.Click(QStringLiteral("IDC_STOP")));
    QVERIFY(session.SetText(QStringLiteral("IDC_FREQ_STEP"), step));
    const QString current = session.Text(QStringLiteral("IDC_FREQ_CURRENT"));

    QElapsedTimer ending;
    ending.start();
    QCOMPARE(::kill(static_cast<pid_t>(pid), signal), 0);
    QCOMPARE(session.WaitForExit(30000), 0);
    qInfo("%s ended the program %lld ms after it was sent, with a hits write stuck", strsignal(signal),
          static_cast<long long>(ending.elapsed()));
    CompareSaved(session, current, step);
    QVERIFY2(!QFile::exists(session.ThreadsAfterMainPath()), "main() returned under a stuck thread");
    QCOMPARE(QFileInfo(hitsPath).size(), 0);  // the stuck append wrote nothing
  }

  // Nothing stuck: main() returns only once every thread of the program's own has been joined.
  void ending_joinsTheReceiversThread_beforeMainReturns() {
    velmora::test::PrivatePulseServer server;
    QVERIFY(server.Started());
    E2eSession session;
    session.WriteSettings(S(kStart), S(kStart), S(kEnd), S(1));
    QVERIFY2(session.Start({QStringLiteral("--scenario"), QStringLiteral("quiet")}), qPrintable(session.Error()));
    QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
    QVERIFY(session.WaitForTunings(5, 5000));

    EndWithEscape(session);
    QFile threads(session.ThreadsAfterMainPath());
    QVERIFY2(threads.open(QIODevice::ReadOnly), "the agent saw no return from main()");
    const QString names = QString::fromUtf8(threads.readAll());
    QVERIFY2(!names.contains(QLatin1String("velmora")), qPrintable(names));
  }
};

QTEST_GUILESS_MAIN(TestE2eFaults)
#include "tst_e2e_faults.moc"
