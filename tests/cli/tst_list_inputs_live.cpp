// SPDX-License-Identifier: GPL-3.0-or-later
// --list-inputs against the private test sound server (inputs A, B and C, A the default).
#include <QProcess>
#include <QtTest>

#include <sstream>
#include <string>

#include "app/command_line.h"

namespace {

// Checks the text that velmora::HandleInformationalOptions writes for --list-inputs, calling it in
// this process with string streams in place of the standard ones. One test compares the whole
// listing. The other uses Pactl to add a fourth input to the running server and removes it again
// on leaving, since the first test would fail with any extra input present.
QString Pactl(const QStringList& arguments, bool* ok) {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), arguments);
  *ok = pactl.waitForFinished(10000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
  // Whatever was printed is returned even after a failure, so callers must look at ok. Trimming
  // drops the newline, which lets a printed module number be passed back as an argument.
  return QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
}

}  // namespace

class ListInputsLiveTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listInputs_showsServerInputsInChoiceOrder_withDefaultMarked() {
    std::ostringstream out;
    std::ostringstream err;
    const std::optional<int> status =
        velmora::HandleInformationalOptions({"velmora", "--list-inputs"}, out, err);

    // An empty optional fails here as well as a nonzero status.
    QCOMPARE(status, std::optional<int>(0));
    QCOMPARE(QString::fromStdString(err.str()), QString());
    QCOMPARE(QString::fromStdString(out.str()),
             QStringLiteral("Sound inputs, as /s0../s4 choose them:\n"
                            "  /s0  Velmora-test-input-A  (velmora_in_a, default)\n"
                            "  /s1  Velmora-test-input-B  (velmora_in_b)\n"
                            "  /s2  Velmora-test-input-C  (velmora_in_c)\n"
                            "Without /s0../s4 velmora records from the default input.\n"));
  }

  // A device names itself (a Bluetooth headset does): an input whose description carries a
  // screen-clearing sequence, a title change and a C1 CSI is listed with all of them escaped.
  void listInputs_escapesControlsInDescriptions_whenADeviceNamesItselfWithThem() {
    const QString description = QStringLiteral("Evil\x1b[2J\x1b]0;owned\x07\u009b" "31mEnd");
    bool ok = false;
    // QProcess hands over each argument without a shell, so the quotes and control characters
    // reach pactl unchanged.
    const QString module = Pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                  QStringLiteral("source_name=velmora_in_named"),
                                  QStringLiteral("master=velmora_c.monitor"), QStringLiteral("channels=1"),
                                  QStringLiteral("rate=48000"),
                                  QStringLiteral("source_properties=device.description='%1'").arg(description)},
                                 &ok);
    QVERIFY2(ok, "the test server would not add the input");
    // Runs on early returns from failed checks too. It is set up only after the load succeeded, so
    // module names something to unload.
    const auto unload = qScopeGuard([&module] {
      bool unloaded = false;
      Pactl({QStringLiteral("unload-module"), module}, &unloaded);
    });

    std::ostringstream out;
    std::ostringstream err;
    const std::optional<int> status =
        velmora::HandleInformationalOptions({"velmora", "--list-inputs"}, out, err);
    QCOMPARE(status, std::optional<int>(0));
    const QByteArray listing = QByteArray::fromStdString(out.str());
    // Only the control characters are replaced: ESC becomes the four characters \x1b, while the
    // printable "[2J" after it stays.
    QVERIFY2(listing.contains("  /s3  Evil\\x1b[2J\\x1b]0;owned\\x07\\u009b31mEnd  (velmora_in_named)\n"),
             listing.constData());
    for (const char control : {'\x1b', '\x07'}) QVERIFY(!listing.contains(control));
    // U+009B is the two bytes C2 9B in UTF-8, so the pair is searched for.
    QVERIFY(!listing.contains("\xc2\x9b"));
  }
};

QTEST_APPLESS_MAIN(ListInputsLiveTest)
#include "tst_list_inputs_live.moc"
