// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing the sound input from the command line and the status texts that show the choice.
#include <QtTest>

#include <map>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/device_choice.h"

using velmora::ChooseDevice;
using velmora::NamedInputStatusText;
using velmora::kDefaultInputDevice;

// Feeds ChooseDevice command lines from a table and compares the chosen number and the status
// text. A row holds the final wording, so for a numbered input the test goes on to
// NamedInputStatusText with the name ThreeInputs gives, which stands in for the server's answer.
// The default input has its final text at once and ends there. The declaration lets whole argument
// vectors travel through a table column.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Long, and with a dash outside ASCII, so a text that cut or re-encoded the name would differ.
const std::string kLongName = "Built-in Audio Analogue Stereo — Microphone (USB 2.0 Receiver)";

// Three inputs, as a server might name them.
std::optional<std::string> ThreeInputs(int index) {
  static const std::map<int, std::string> names = {
      {0, "Input Zero"}, {1, "Input One"}, {2, kLongName}};
  const auto it = names.find(index);
  // No value, rather than an empty name, is what leads to the "not found" text for input 4.
  if (it == names.end()) return std::nullopt;
  return it->second;
}

}  // namespace

class DeviceChoiceTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void chooseDevice_picksInputAndStatus_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<int>("deviceId");
    QTest::addColumn<QString>("status");

    const QString defaultText = "Sound input: default";
    using Args = std::vector<std::string>;
    QTest::newRow("no arguments") << Args{"velmora"} << kDefaultInputDevice << defaultText;
    // Without even a program path there is no first argument to skip, and the default must still
    // come out.
    QTest::newRow("empty command line") << Args{} << kDefaultInputDevice << defaultText;
    QTest::newRow("/s0") << Args{"velmora", "/s0"} << 0 << "Sound device: Input Zero";
    QTest::newRow("/s1") << Args{"velmora", "/s1"} << 1 << "Sound device: Input One";
    QTest::newRow("/s2 after the program path, long name kept whole")
        << Args{"/usr/bin/velmora", "/s2"} << 2 << QString::fromStdString("Sound device: " + kLongName);
    QTest::newRow("program path holding /s2 is not an option")
        << Args{"/home/user/s2/velmora"} << kDefaultInputDevice << defaultText;
    QTest::newRow("program path /s2, option /s1")
        << Args{"/home/user/s2/velmora", "/s1"} << 1 << "Sound device: Input One";
    // Position does not decide: /s3 stands first, yet input 1 is chosen.
    QTest::newRow("/s3 and /s1: /s1 is looked for first")
        << Args{"velmora", "/s3", "/s1"} << 1 << "Sound device: Input One";
    QTest::newRow("/s10 contains /s1") << Args{"velmora", "/s10"} << 1 << "Sound device: Input One";
    // Compare /s4 below, which is taken although no such input exists; /s5 is not taken as an
    // option at all.
    QTest::newRow("/s5 picks nothing") << Args{"velmora", "/s5"} << kDefaultInputDevice << defaultText;
    QTest::newRow("case matters") << Args{"velmora", "/S1"} << kDefaultInputDevice << defaultText;
    QTest::newRow("anywhere inside an argument")
        << Args{"velmora", "--x=a/s1b"} << 1 << "Sound device: Input One";
    // Glued together, "/s" and "1" would read /s1 and pick input 1.
    QTest::newRow("arguments are joined with spaces, not glued")
        << Args{"velmora", "/s", "1"} << kDefaultInputDevice << defaultText;
    QTest::newRow("number naming no input")
        << Args{"velmora", "/s4"} << 4 << "Sound device: input 4 not found";
  }
  // `status` is the line as it finally reads, once the capture has answered as ThreeInputs
  // does; until then a numbered input shows by its number.
  void chooseDevice_picksInputAndStatus() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(int, deviceId);
    QFETCH(QString, status);

    const velmora::DeviceChoice choice = ChooseDevice(arguments);
    QCOMPARE(choice.deviceId, deviceId);
    // The default needs no name from the server, so its first text is also its last.
    if (deviceId == kDefaultInputDevice) {
      QCOMPARE(QString::fromStdString(choice.statusText), status);
      return;
    }
    // For /s1 the line first reads "Sound device: input 1", and with the name known "Sound device:
    // Input One".
    QCOMPARE(QString::fromStdString(choice.statusText),
             QStringLiteral("Sound device: input %1").arg(deviceId));
    QCOMPARE(QString::fromStdString(NamedInputStatusText(deviceId, ThreeInputs(deviceId))), status);
  }
};

QTEST_APPLESS_MAIN(DeviceChoiceTest)
#include "tst_device_choice.moc"
