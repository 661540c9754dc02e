// SPDX-License-Identifier: GPL-3.0-or-later
// The installed program itself answers --help, --version and --list-inputs with no display at
// all: no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM. Runs with no sound server reachable.
#include <QtTest>

class ProgramOptionsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void program_answersWithoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<QString>("expectedOutputStart");
    QTest::addColumn<QString>("expectedErrorStart");

    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QStringLiteral("velmora 1.0.0.1\n") << QString();
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                            << QStringLiteral("Usage: velmora") << QString();
    QTest::newRow("--help after an input choice")
        << QStringList{QStringLiteral("/s3"), QStringLiteral("--help")} << 0
        << QStringLiteral("Usage: velmora") << QString();
    QTest::newRow("--list-inputs with no sound server")
        << QStringList{QStringLiteral("--list-inputs")} << 1 << QString()
        << QStringLiteral("velmora: the sound server cannot be reached");
  }
  void program_answersWithoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, expectedStatus);
    QFETCH(QString, expectedOutputStart);
    QFETCH(QString, expectedErrorStart);

    const QString program = qEnvironmentVariable("VELMORA_EXECUTABLE");
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    QVERIFY(process.waitForStarted());
    // A program that tried to open its window would hang here or fail for want of a display.
    const bool finished = process.waitForFinished(15000);
    if (!finished) process.kill();
    QVERIFY2(finished, "the program did not end by itself");

    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == expectedStatus, qPrintable(error));
    QVERIFY2(output.startsWith(expectedOutputStart), qPrintable(output));
    if (expectedOutputStart.isEmpty()) QCOMPARE(output, QString());
    QVERIFY2(error.startsWith(expectedErrorStart), qPrintable(error));
    if (expectedErrorStart.isEmpty()) QCOMPARE(error, QString());
  }
};

QTEST_GUILESS_MAIN(ProgramOptionsTest)
#include "tst_program_options.moc"
