// SPDX-License-Identifier: GPL-3.0-or-later
// The set-frequency command on a fake HID transport: report bytes, the reply byte, which
// device is opened, and that every path closes what it opened.
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "receiver/device_access_notice.h"
#include "receiver/fake_hid_transport.h"
#include "receiver/frequency_command.h"
#include "receiver/receiver.h"

using velmora::DeviceAccessNotice;
using velmora::HidHandle;
using velmora::kNoHidHandle;
using velmora::test::FakeHidEntry;
using velmora::TuningOutcome;
using velmora::test::FakeHidTransport;

namespace {

// Both IDs have the same shape and differ only in the vendor and product digits, so these digits
// alone decide which device is taken for a dongle.
const char* const kDongleId = "HID\\VID_04D8&PID_FB56";
const char* const kKeyboardId = "HID\\VID_046D&PID_C52B";

// Builds what hidapi delivers: 64 bytes with the report ID already removed. Byte 2 of the full
// 65-byte reply is therefore index 1 here.
std::vector<std::uint8_t> Reply64(std::uint8_t result) {
  std::vector<std::uint8_t> reply(64, 0);
  reply[1] = result;
  return reply;
}

// A dongle that works: the defaults of FakeHidEntry let the open succeed and the write return 65,
// and the reply carries `result`. Tests for failures change single fields afterwards.
FakeHidEntry Dongle(const std::string& path, std::uint8_t result = 1) {
  FakeHidEntry entry;
  entry.path = path;
  entry.hardwareId = kDongleId;
  entry.reply = Reply64(result);
  return entry;
}

// Differs from Dongle() only in its hardware ID. It would open and answer just as well, so a test
// that sees it left alone knows the ID was the reason.
FakeHidEntry Keyboard(const std::string& path) {
  FakeHidEntry entry = Dongle(path);
  entry.hardwareId = kKeyboardId;
  return entry;
}

// Reads back what a notice wrote into its temporary file.
std::string Contents(std::FILE* file) {
  // The stream was last written to; C requires a flush or a reposition before the same stream may
  // be read.
  std::fflush(file);
  std::rewind(file);
  std::string text;
  // A line longer than 511 characters comes in several pieces, which the loop joins again.
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) text += buffer;
  return text;
}

}  // namespace

// Lets TuningOutcome be a column type in addColumn() and QFETCH. It has to stand outside any
// namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(velmora::TuningOutcome)

class TestFrequencyCommand : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row.
  // Renaming one of the two breaks the pair, and each QFETCH must match a column in name and type.
  void setFrequencyReport_sendsLow24BitsLeastSignificantFirst_data();
  void setFrequencyReport_sendsLow24BitsLeastSignificantFirst();
  void replyResult_isByteTwoOfTheFullReply_data();
  void replyResult_isByteTwoOfTheFullReply();
  void isDongleHardwareId_ignoresCaseAndOtherIds_data();
  void isDongleHardwareId_ignoresCaseAndOtherIds();

  void hidSetFreq_returnsReplyByteTwo_andWaitsTheGivenBound();
  void exchange_goesNoFurther_onceCalledOff_data();
  void exchange_goesNoFurther_onceCalledOff();
  void tuneReceiver_tunesFirstDongleOnly_whenTwoArePresent();
  void tuneReceiver_opensNothing_whenNoDongleIsPresent_data();
  void tuneReceiver_opensNothing_whenNoDongleIsPresent();
  void tuneReceiver_closesWhatItOpened_data();
  void tuneReceiver_closesWhatItOpened();
  void hidOpen_triesNoLaterDongle_whenFirstMatchFailsToOpen();
  void hidOpen_keepsCallersHandle_whenNothingMatches();

  void deviceAccessNotice_printsOneLine_whenPermissionIsDeniedTwice();
  void deviceAccessNotice_staysQuiet_forOtherOpenFailures_data();
  void deviceAccessNotice_staysQuiet_forOtherOpenFailures();
};

void TestFrequencyCommand::setFrequencyReport_sendsLow24BitsLeastSignificantFirst_data() {
  QTest::addColumn<qint32>("frequency");
  QTest::addColumn<QByteArray>("bytes2to4");

  // 433000 is 0x069B68, so the bytes go out as 68 9B 06. The explicit length 3 matters in the rows
  // with zero bytes: without it QByteArray would stop at the first one.
  QTest::newRow("433000 kHz") << qint32{433000} << QByteArray("\x68\x9B\x06", 3);
  QTest::newRow("zero") << qint32{0} << QByteArray("\x00\x00\x00", 3);
  QTest::newRow("one") << qint32{1} << QByteArray("\x01\x00\x00", 3);
  QTest::newRow("largest exact 16777215") << qint32{16777215} << QByteArray("\xFF\xFF\xFF", 3);
  // 16777216 is 0x1000000: its only set bit is bit 24, just above the three bytes sent, so the
  // report equals that for 0.
  QTest::newRow("16777216 wraps to 0") << qint32{16777216} << QByteArray("\x00\x00\x00", 3);
  QTest::newRow("16777217 wraps to 1") << qint32{16777217} << QByteArray("\x01\x00\x00", 3);
  QTest::newRow("-1") << qint32{-1} << QByteArray("\xFF\xFF\xFF", 3);
  // In two's complement -433000 is 0xFFF96498; the low 24 bits, F96498, are sent as 98 64 F9.
  QTest::newRow("-433000") << qint32{-433000} << QByteArray("\x98\x64\xF9", 3);
  // INT32_MIN is 0x80000000 and INT32_MAX 0x7FFFFFFF: with the top byte dropped, 000000 and FFFFFF
  // remain.
  QTest::newRow("INT32_MIN") << std::numeric_limits<qint32>::min() << QByteArray("\x00\x00\x00", 3);
  QTest::newRow("INT32_MAX") << std::numeric_limits<qint32>::max() << QByteArray("\xFF\xFF\xFF", 3);
}

void TestFrequencyCommand::setFrequencyReport_sendsLow24BitsLeastSignificantFirst() {
  QFETCH(qint32, frequency);
  QFETCH(QByteArray, bytes2to4);

  const velmora::HidReport report = velmora::SetFrequencyReport(frequency);

  QCOMPARE(report.size(), std::size_t{65});
  QCOMPARE(report[0], std::uint8_t{0x00});
  QCOMPARE(report[1], std::uint8_t{0x64});
  // Skips the report ID and the command byte, checked just above, to take the three frequency
  // bytes.
  const QByteArray sent(reinterpret_cast<const char*>(report.data()) + 2, 3);
  // Compared as hex text so that a failure prints readable bytes.
  QCOMPARE(sent.toHex(' '), bytes2to4.toHex(' '));
  // Bytes 5 to 64 must be zero, whatever the frequency; bits beyond the 24 sent must not spill
  // into them.
  for (std::size_t i = 5; i < report.size(); ++i) QCOMPARE(report[i], std::uint8_t{0});
}

void TestFrequencyCommand::replyResult_isByteTwoOfTheFullReply_data() {
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<int>("bytesRead");
  QTest::addColumn<int>("result");

  // hidapi's 64 bytes start after the report ID: byte 2 of the full reply is data[1].
  QByteArray without(64, '\0');
  // Three different neighbours around the wanted byte, so that reading one index too low or too
  // high gives 0x11 or 0x33 instead of 0x22.
  without[0] = '\x11';
  without[1] = '\x22';
  without[2] = '\x33';
  QByteArray with(65, '\0');
  with[1] = '\x11';
  with[2] = '\x22';
  with[3] = '\x33';

  QTest::newRow("64 bytes without report ID") << without << 64 << 0x22;
  // The byte count selects the layout: with 65 bytes the report ID is still in front and the
  // result is at index 2, with 64 it is at index 1.
  QTest::newRow("65 bytes with report ID first") << with << 65 << 0x22;
  QTest::newRow("short reply of 2 bytes") << without << 2 << 0x22;
  // From here on the buffer still holds 0x22 at index 1, but the count says it was not read. The
  // result 0 shows that the count is checked before the buffer is used.
  QTest::newRow("1 byte is too short") << without << 1 << 0;
  QTest::newRow("timeout") << without << 0 << 0;
  QTest::newRow("read error") << without << -1 << 0;
}

void TestFrequencyCommand::replyResult_isByteTwoOfTheFullReply() {
  QFETCH(QByteArray, reply);
  QFETCH(int, bytesRead);
  QFETCH(int, result);

  const auto* data = reinterpret_cast<const std::uint8_t*>(reply.constData());
  // The braces in int{...} allow only a widening conversion; int also makes a failure print a
  // number instead of a character.
  QCOMPARE(int{velmora::ReplyResult(data, bytesRead)}, result);
}

void TestFrequencyCommand::isDongleHardwareId_ignoresCaseAndOtherIds_data() {
  QTest::addColumn<QString>("hardwareId");
  QTest::addColumn<bool>("matches");

  QTest::newRow("upper case as the system reports it") << QString(kDongleId) << true;
  // Text after the product ID does not prevent a match, and the row with the bare key shows that
  // the "HID\" in front is not required.
  QTest::newRow("with further parts") << "HID\\VID_04D8&PID_FB56&REV_0100&MI_00" << true;
  QTest::newRow("lower case") << "hid\\vid_04d8&pid_fb56" << true;
  QTest::newRow("the key itself") << "Vid_04d8&Pid_fb56" << true;
  QTest::newRow("other vendor and product") << QString(kKeyboardId) << false;
  // This row and the next each get one half right and miss the other by a single digit, so neither
  // half may be enough.
  QTest::newRow("same vendor, other product") << "HID\\VID_04D8&PID_FB57" << false;
  QTest::newRow("other vendor, same product") << "HID\\VID_04D9&PID_FB56" << false;
  QTest::newRow("vendor only") << "HID\\VID_04D8" << false;
  QTest::newRow("empty") << QString() << false;
}

void TestFrequencyCommand::isDongleHardwareId_ignoresCaseAndOtherIds() {
  QFETCH(QString, hardwareId);
  QFETCH(bool, matches);
  QCOMPARE(velmora::IsDongleHardwareId(hardwareId.toStdString()), matches);
}

void TestFrequencyCommand::hidSetFreq_returnsReplyByteTwo_andWaitsTheGivenBound() {
  // HIDSetFreq() works on a handle that is already open and leaves it open, so this test opens and
  // closes the device itself.
  FakeHidTransport transport;
  transport.devices = {Dongle("/dev/hidraw0", 0xA7)};
  HidHandle device = transport.Open("/dev/hidraw0");

  QCOMPARE(int{velmora::HIDSetFreq(transport, device, 433000, 37)}, 0xA7);

  QCOMPARE(transport.writes.size(), std::size_t{1});
  QCOMPARE(transport.writes[0].bytes.size(), std::size_t{65});
  // Exactly one read, with the caller's 37 ms passed on unchanged.
  QCOMPARE(transport.readTimeouts, std::vector<int>{37});
  transport.Close(device);
  // The exchange the program runs reports the same byte.
  QCOMPARE(int{velmora::TuneReceiver(transport, 433000).result}, 0xA7);
}

void TestFrequencyCommand::exchange_goesNoFurther_onceCalledOff_data() {
  // `look` selects an exchange that only finds and opens the dongle; the last three columns are
  // the transport calls that may have happened by the time it ends.
  QTest::addColumn<bool>("look");
  QTest::addColumn<QString>("callOffAfter");  // empty: never
  QTest::addColumn<int>("opens");
  QTest::addColumn<int>("writes");
  QTest::addColumn<int>("reads");

  QTest::newRow("tuning, not called off") << false << QString() << 1 << 1 << 1;
  // Called off once the device list is back: the dongle in it must not be opened any more, hence 0
  // opens.
  QTest::newRow("tuning, after the enumeration") << false << "enumerate" << 0 << 0 << 0;
  QTest::newRow("tuning, after the open") << false << "open" << 1 << 0 << 0;
  // The report is already out and cannot be taken back, so one write is counted, but the wait for
  // the reply is skipped.
  QTest::newRow("tuning, after the write") << false << "write" << 1 << 1 << 0;
  // A look that runs to its end opens the dongle and neither writes nor reads, so it leaves the
  // tuned frequency alone.
  QTest::newRow("look, not called off") << true << QString() << 1 << 0 << 0;
  QTest::newRow("look, after the enumeration") << true << "enumerate" << 0 << 0 << 0;
  QTest::newRow("look, after the open") << true << "open" << 1 << 0 << 0;
}

void TestFrequencyCommand::exchange_goesNoFurther_onceCalledOff() {
  QFETCH(bool, look);
  QFETCH(QString, callOffAfter);
  QFETCH(int, opens);
  QFETCH(int, writes);
  QFETCH(int, reads);
  FakeHidTransport transport;
  transport.devices = {Dongle("/dev/hidraw0")};
  std::atomic<bool> callOff{false};
  // The fake calls this as each call returns, on the same thread, so the flag is set at an exact
  // point between two steps and the test needs no timing. An empty callOffAfter equals no call
  // name and leaves the flag false.
  transport.afterCall = [&](const std::string& call) {
    if (call == callOffAfter.toStdString()) callOff = true;
  };

  const std::optional<velmora::TuningReport> report =
      velmora::Exchange(transport, velmora::ExchangeRequest{look, 7, 433000}, &callOff);

  // An exchange that was called off yields no report at all, not one with a failure outcome.
  QCOMPARE(report.has_value(), callOffAfter.isEmpty());
  if (report) {
    QCOMPARE(report->look, look);
    // The request number 7 must come back unchanged, so that a report can be matched to its
    // request.
    QCOMPARE(report->request, std::uint64_t{7});
    QCOMPARE(report->outcome, look ? TuningOutcome::Found : TuningOutcome::Tuned);
  }
  QCOMPARE(transport.opens, opens);
  QCOMPARE(int(transport.writes.size()), writes);
  QCOMPARE(transport.reads, reads);
  // Holds in the "after the open" rows too: calling off skips the remaining steps but not the
  // close.
  QCOMPARE(transport.closes, transport.opens);
  QCOMPARE(transport.invalidCloses, 0);
}

void TestFrequencyCommand::tuneReceiver_tunesFirstDongleOnly_whenTwoArePresent() {
  FakeHidTransport transport;
  // The keyboard comes first and a second dongle last, so taking the first device in the list, or
  // the last match, would both fail here.
  transport.devices = {Keyboard("/dev/hidraw0"), Dongle("/dev/hidraw1"), Dongle("/dev/hidraw2")};

  for (int f : {433000, 433025, 433050}) velmora::TuneReceiver(transport, f);

  QCOMPARE(transport.enumerations, 3);  // every call looks again
  const std::vector<std::string> expected(3, "/dev/hidraw1");
  // openAttempts also lists failed opens, so equality rules out even a try at the keyboard or the
  // second dongle.
  QCOMPARE(transport.openAttempts, expected);
  QCOMPARE(transport.WrittenPaths(), expected);
  const velmora::HidReport last = velmora::SetFrequencyReport(433050);
  // Copied into a vector because the fake records bytes as one; the last write must carry the last
  // frequency, 433050.
  QCOMPARE(transport.writes.back().bytes, std::vector<std::uint8_t>(last.begin(), last.end()));
  QCOMPARE(transport.readTimeouts, std::vector<int>(3, velmora::kReplyTimeoutMs));
  QCOMPARE(transport.closes, 3);
}

void TestFrequencyCommand::tuneReceiver_opensNothing_whenNoDongleIsPresent_data() {
  QTest::addColumn<bool>("withKeyboard");
  // An empty list and a list without a match take different ways through the search but must end
  // alike.
  QTest::newRow("no HID device at all") << false;
  QTest::newRow("only another HID device") << true;
}

void TestFrequencyCommand::tuneReceiver_opensNothing_whenNoDongleIsPresent() {
  QFETCH(bool, withKeyboard);
  FakeHidTransport transport;
  if (withKeyboard) transport.devices = {Keyboard("/dev/hidraw0")};

  QCOMPARE(velmora::TuneReceiver(transport, 433000).outcome, TuningOutcome::NoReceiver);

  QCOMPARE(transport.enumerations, 1);
  QVERIFY(transport.openAttempts.empty());
  QVERIFY(transport.writes.empty());
  // Neither counter can be negative, so a sum of 0 means both are 0. The fake would count a
  // Close() of a handle that was never opened as an invalid close.
  QCOMPARE(transport.closes + transport.invalidCloses, 0);
}

void TestFrequencyCommand::tuneReceiver_closesWhatItOpened_data() {
  QTest::addColumn<QString>("openError");
  QTest::addColumn<int>("writeResult");
  QTest::addColumn<bool>("replies");
  QTest::addColumn<int>("readResult");
  QTest::addColumn<int>("expectedWrites");
  QTest::addColumn<TuningOutcome>("outcome");

  // The fake uses readResult only when its reply is empty, so the 0 in this row has no effect.
  QTest::newRow("dongle answers") << QString() << 65 << true << 0 << 1 << TuningOutcome::Tuned;
  QTest::newRow("dongle never answers") << QString() << 65 << false << 0 << 1 << TuningOutcome::NoReply;
  // A read error (-1) and a timeout (0) are reported alike, as NoReply.
  QTest::newRow("read fails") << QString() << 65 << false << -1 << 1 << TuningOutcome::NoReply;
  // One write is expected although it fails, because the fake records the bytes before it returns
  // writeResult.
  QTest::newRow("write fails") << QString() << -1 << false << -1 << 1 << TuningOutcome::WriteFailed;
  // In this row and the next the open fails, so nothing is written. Only the text after the colon
  // differs, and it alone decides between CouldNotOpen and NoPermission.
  QTest::newRow("busy") << "Failed to open a device with path '/dev/hidraw1': "
                           "Device or resource busy" << 65 << true << 0 << 0
                        << TuningOutcome::CouldNotOpen;
  QTest::newRow("permission denied") << "Failed to open a device with path '/dev/hidraw1': "
                                        "Permission denied" << 65 << true << 0 << 0
                                     << TuningOutcome::NoPermission;
}

void TestFrequencyCommand::tuneReceiver_closesWhatItOpened() {
  QFETCH(QString, openError);
  QFETCH(int, writeResult);
  QFETCH(bool, replies);
  QFETCH(int, readResult);
  QFETCH(int, expectedWrites);
  QFETCH(TuningOutcome, outcome);

  FakeHidTransport transport;
  FakeHidEntry dongle = Dongle("/dev/hidraw1");
  dongle.openError = openError.toStdString();
  dongle.writeResult = writeResult;
  // An empty reply makes the fake's Read() return readResult instead of data.
  if (!replies) dongle.reply.clear();
  dongle.readResult = readResult;
  transport.devices = {dongle};

  const auto before = velmora::ReceiverClock::now();
  const velmora::TuningReport first = velmora::TuneReceiver(transport, 433000);
  // A second call on the same transport: a failure in the first must not change the outcome of the
  // next.
  const velmora::TuningReport second = velmora::TuneReceiver(transport, 433025);

  QCOMPARE(first.outcome, outcome);
  QCOMPARE(second.outcome, outcome);
  QCOMPARE(first.frequencyKHz, 433000);
  // Checked for all rows, so writeReturned has to hold a current time even when the open failed
  // and no write took place.
  QVERIFY(first.writeReturned >= before && second.writeReturned >= first.writeReturned);
  QCOMPARE(int(transport.writes.size()), 2 * expectedWrites);
  // With a failed open both are 0; with a handle open, each outcome has to close it once.
  QCOMPARE(transport.closes, transport.opens);
  QCOMPARE(transport.invalidCloses, 0);
  // One attempt per call: a failed open is not retried within the call, and it does not keep the
  // next call from trying.
  QCOMPARE(transport.openAttempts.size(), std::size_t{2});
}

void TestFrequencyCommand::hidOpen_triesNoLaterDongle_whenFirstMatchFailsToOpen() {
  FakeHidTransport transport;
  FakeHidEntry refusing = Dongle("/dev/hidraw0");
  refusing.openError = "Failed to open a device with path '/dev/hidraw0': Device or resource busy";
  // The second dongle would open without trouble, so leaving it alone is a rule of HIDOpen() and
  // not a lack of choice.
  transport.devices = {refusing, Dongle("/dev/hidraw1")};
  std::FILE* sink = std::tmpfile();
  QVERIFY(sink != nullptr);
  DeviceAccessNotice notice(sink);

  // A handle the caller had before must not survive a failed open.
  HidHandle device = reinterpret_cast<HidHandle>(std::uintptr_t{0xDEAD});
  QCOMPARE(velmora::HIDOpen(transport, device, notice), 0);

  QCOMPARE(device, kNoHidHandle);
  // Only the first match was tried, though it failed.
  QCOMPARE(transport.openAttempts, std::vector<std::string>{"/dev/hidraw0"});
  QCOMPARE(transport.opens, 0);
  // "Device or resource busy" is not a permission problem, so the notice writes nothing.
  QCOMPARE(Contents(sink), std::string());
  std::fclose(sink);
}

void TestFrequencyCommand::hidOpen_keepsCallersHandle_whenNothingMatches() {
  FakeHidTransport transport;
  transport.devices = {Keyboard("/dev/hidraw0")};
  // Only a marker to compare with; it is not passed to the transport as an open handle.
  const HidHandle before = reinterpret_cast<HidHandle>(std::uintptr_t{0xBEEF});
  HidHandle device = before;

  QCOMPARE(velmora::HIDOpen(transport, device), 0);
  // The counterpart of the failed open, which sets the handle to kNoHidHandle: without a matching
  // device the caller's variable is not touched.
  QCOMPARE(device, before);
}

void TestFrequencyCommand::deviceAccessNotice_printsOneLine_whenPermissionIsDeniedTwice() {
  FakeHidTransport transport;
  FakeHidEntry refusing = Dongle("/dev/hidraw3");
  refusing.openError = "Failed to open a device with path '/dev/hidraw3': Permission denied";
  transport.devices = {refusing};
  std::FILE* sink = std::tmpfile();
  QVERIFY(sink != nullptr);
  DeviceAccessNotice notice(sink);

  // Both opens share one notice object, which is what remembers that the line has been printed.
  for (int i = 0; i < 2; ++i) {
    HidHandle device = kNoHidHandle;
    QCOMPARE(velmora::HIDOpen(transport, device, notice), 0);
  }

  const std::string expected =
      "velmora: no permission to open the receiver dongle at /dev/hidraw3; install the udev rule "
      "70-velmora.rules (sudo cp 70-velmora.rules /usr/lib/udev/rules.d/ && sudo udevadm control "
      "--reload-rules, then replug the dongle)\n";
  // Compares the whole file, so a second copy of the line would fail the test as well.
  QCOMPARE(Contents(sink), expected);
  // The second open did reach the transport and was denied again; the single line is due to the
  // notice, not to a skipped attempt.
  QCOMPARE(transport.openAttempts.size(), std::size_t{2});
  std::fclose(sink);
}

void TestFrequencyCommand::deviceAccessNotice_staysQuiet_forOtherOpenFailures_data() {
  QTest::addColumn<QString>("error");
  QTest::newRow("busy") << "Failed to open a device with path '/dev/hidraw0': Device or resource busy";
  QTest::newRow("gone") << "Failed to open a device with path '/dev/hidraw0': No such file or directory";
  // Another message shape: the path stands in the middle and the reason after a second colon.
  QTest::newRow("not hidraw") << "ioctl(GRDESCSIZE) error for '/dev/hidraw0', not a HIDRAW device?: "
                                 "Inappropriate ioctl for device";
  // An open can fail without leaving any error text; that has to stay quiet too.
  QTest::newRow("no text") << QString();
}

void TestFrequencyCommand::deviceAccessNotice_staysQuiet_forOtherOpenFailures() {
  QFETCH(QString, error);
  std::FILE* sink = std::tmpfile();
  QVERIFY(sink != nullptr);
  DeviceAccessNotice notice(sink);

  // OnOpenFailed() returns whether it printed, so a quiet failure gives false and leaves the file
  // empty.
  QVERIFY(!notice.OnOpenFailed("/dev/hidraw0", error.toStdString()));
  QCOMPARE(Contents(sink), std::string());
  // Quiet failures do not use up the one notice.
  QVERIFY(notice.OnOpenFailed("/dev/hidraw0", "Permission denied"));
  // The FILE belongs to the test, which closes it after the last use of the notice that writes to
  // it.
  std::fclose(sink);
}

// The fake transport needs no devices and no display, so the console variant of the Qt Test main
// is enough.
QTEST_GUILESS_MAIN(TestFrequencyCommand)
#include "tst_frequency_command.moc"
