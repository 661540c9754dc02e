// SPDX-License-Identifier: GPL-3.0-or-later
// The real program over settings paths that are not plain files, a lock left behind by a crash,
// a value in the organisation-wide file and an empty program name: it opens its window, ends
// on SIGTERM as at a logout, leaves what is not a plain file as it found it, and saves into its
// own file only. Each run gets a configuration folder of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "support/test_files.h"

using namespace velmora::test;

namespace {

const QString kExecutable = QStringLiteral(VELMORA_EXECUTABLE);
const QString kCompany = QStringLiteral("Local AppWizard-Generated Applications");

bool Xdotool(const QStringList& arguments, int timeoutMs) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), arguments);
  if (!xdotool.waitForFinished(timeoutMs)) {
    xdotool.kill();
    xdotool.waitForFinished();
    return false;
  }
  return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

bool IsFifo(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

QString Stored(const QString& path, const char* value) {
  const QSettings stored(path, QSettings::IniFormat);
  return stored.value(QStringLiteral("Data/") + QLatin1String(value)).toString();
}

struct Outcome {
  bool windowSeen = false;
  bool ended = false;  // by itself, within the bound, after SIGTERM
  int exitCode = -1;
  QString error;       // standard error
};

// Runs the program with `configHome` as XDG_CONFIG_HOME and `programName` as argv[0], waits
// for its window, sends SIGTERM and waits for it to end. While it runs, `whileRunning` is
// called every 100 ms. The bounds only catch a hang.
Outcome RunAndTerminate(const QString& configHome, const QString& programName,
                        const std::function<void()>& whileRunning = {}) {
  Outcome outcome;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
  QProcess velmora;
  velmora.setProcessEnvironment(environment);
  // bash's exec -a gives the program the argv[0] asked for, an empty one included.
  velmora.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" \"$1\""),
                                         programName, kExecutable});
  if (!velmora.waitForStarted(10000)) return outcome;
  const QString pid = QString::number(velmora.processId());

  // Generous: a loaded machine can take long to show a window; the bound only ends a hang.
  const QDeadlineTimer windowBound(60000);
  while (!outcome.windowSeen && !windowBound.hasExpired() && velmora.state() == QProcess::Running) {
    outcome.windowSeen = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--pid"), pid, QStringLiteral("--name"),
                                  QStringLiteral("^Velmora v1\\.0 by ")},
                                 10000);
    if (whileRunning) whileRunning();
    if (!outcome.windowSeen) QTest::qWait(100);
  }
  if (!outcome.windowSeen && velmora.state() != QProcess::Running) {
    outcome.error = QString::fromLocal8Bit(velmora.readAllStandardError());
    outcome.exitCode = velmora.exitCode();
    return outcome;
  }
  if (outcome.windowSeen) {
    if (whileRunning) whileRunning();
    ::kill(static_cast<pid_t>(velmora.processId()), SIGTERM);
    const QDeadlineTimer endBound(30000);
    while (!outcome.ended && !endBound.hasExpired()) {
      if (whileRunning) whileRunning();
      outcome.ended = velmora.waitForFinished(100);
    }
  }
  if (!outcome.ended) {
    velmora.kill();
    velmora.waitForFinished();
  }
  outcome.exitCode = velmora.exitCode();
  outcome.error = QString::fromLocal8Bit(velmora.readAllStandardError());
  return outcome;
}

}  // namespace

class TestSettingsProgram : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(QFile::exists(kExecutable), qPrintable(kExecutable));
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (xvfb-run)");
  }

  void program_startsAndEnds_leavingAFifoAlone_data() {
    QTest::addColumn<QString>("fifoName");
    QTest::newRow("FIFO at the settings file") << QStringLiteral("velmora.conf");
    QTest::newRow("FIFO at its lock") << QStringLiteral("velmora.conf.lock");
    QTest::newRow("FIFO at the organisation-wide file") << QStringLiteral("../") + kCompany + QStringLiteral(".conf");
  }

  void program_startsAndEnds_leavingAFifoAlone() {
    QFETCH(QString, fifoName);
    QTemporaryDir config;
    const QString folder = config.filePath(kCompany);
    const QString file = folder + QStringLiteral("/velmora.conf");
    const QString fifo = QDir::cleanPath(folder + QLatin1Char('/') + fifoName);
    QVERIFY(QDir().mkpath(folder));
    const QByteArray before("[Data]\nFreqStep=5\n");
    if (fifoName != QLatin1String("velmora.conf")) QVERIFY(WriteFile(file, before));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);

    const Outcome outcome = RunAndTerminate(config.path(), QStringLiteral("velmora"));
    QVERIFY2(outcome.windowSeen, qPrintable(QStringLiteral("the window never came up; status %1, error: %2").arg(outcome.exitCode).arg(outcome.error)));
    QVERIFY2(outcome.ended, "the program did not end on SIGTERM");
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(IsFifo(fifo));
    if (fifoName == QLatin1String("velmora.conf")) {
      QVERIFY2(outcome.error.contains(fifo), qPrintable(outcome.error));
    } else if (fifoName == QLatin1String("velmora.conf.lock")) {
      // The lock cannot be taken, so the file is not written either.
      QVERIFY2(outcome.error.contains(fifo), qPrintable(outcome.error));
      QCOMPARE(ReadAll(file), before);
    } else {
      // Nothing but the program's own file is opened: it reads and saves as usual.
      QVERIFY2(!outcome.error.contains(QStringLiteral("velmora:")), qPrintable(outcome.error));
      QCOMPARE(Stored(file, "FreqStep"), QStringLiteral("5"));
      QCOMPARE(Stored(file, "FreqStart"), QStringLiteral("433000"));
    }
  }

  // A crash while saving can leave an empty lock file; something that keeps touching it must
  // not keep the program from ending either.
  void program_savesOnSigterm_whenAnEmptyLockIsLeftAndKeptFresh() {
    QTemporaryDir config;
    const QString folder = config.filePath(kCompany);
    const QString file = folder + QStringLiteral("/velmora.conf");
    const QString lock = file + QStringLiteral(".lock");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WriteFile(file, "[Data]\nFreqStep=5\n"));
    QVERIFY(WriteFile(lock, QByteArray()));
    const QByteArray lockPath = QFile::encodeName(lock);
    // Touches the lock only while it is there; never makes one.
    const auto touch = [&lockPath] { ::utimensat(AT_FDCWD, lockPath.constData(), nullptr, 0); };

    const Outcome outcome = RunAndTerminate(config.path(), QStringLiteral("velmora"), touch);
    QVERIFY2(outcome.windowSeen, qPrintable(QStringLiteral("the window never came up; status %1, error: %2").arg(outcome.exitCode).arg(outcome.error)));
    QVERIFY2(outcome.ended, "the program did not end on SIGTERM");
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(Stored(file, "FreqStep"), QStringLiteral("5"));
    QCOMPARE(Stored(file, "FreqStart"), QStringLiteral("433000"));  // written: it was missing
    QVERIFY(!QFile::exists(lock));
  }

  void program_readsAndSavesItsOwnFileOnly_data() {
    QTest::addColumn<QString>("programName");
    QTest::addColumn<QString>("ownFile");
    QTest::newRow("value in the organisation-wide file") << QStringLiteral("velmora") << QStringLiteral("velmora.conf");
    QTest::newRow("empty program name") << QString() << QStringLiteral("velmora.conf");
    QTest::newRow("another program name") << QStringLiteral("Other") << QStringLiteral("Other.conf");
  }

  void program_readsAndSavesItsOwnFileOnly() {
    QFETCH(QString, programName);
    QFETCH(QString, ownFile);
    QTemporaryDir config;
    const QString organisationFile = config.filePath(kCompany + QStringLiteral(".conf"));
    const QByteArray organisationWide("[Data]\nFreqStep=99\n");
    QVERIFY(WriteFile(organisationFile, organisationWide));

    const Outcome outcome = RunAndTerminate(config.path(), programName);
    QVERIFY2(outcome.windowSeen, qPrintable(QStringLiteral("the window never came up; status %1, error: %2").arg(outcome.exitCode).arg(outcome.error)));
    QVERIFY2(outcome.ended, "the program did not end on SIGTERM");
    QCOMPARE(outcome.exitCode, 0);
    const QString file = config.filePath(kCompany + QLatin1Char('/') + ownFile);
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QCOMPARE(Stored(file, "FreqStep"), QStringLiteral("1"));
    QCOMPARE(ReadAll(organisationFile), organisationWide);
  }
};

QTEST_GUILESS_MAIN(TestSettingsProgram)
#include "tst_settings_program.moc"
