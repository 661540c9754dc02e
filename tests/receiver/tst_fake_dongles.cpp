// SPDX-License-Identifier: GPL-3.0-or-later
// The fake dongles themselves, seen through plain hidapi: what later tests and the simulated
// receiver rely on beyond what the receiver tests already use.
#include <QtTest>

#include <hidapi/hidapi.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_dongles.h"

using namespace std::chrono_literals;
using velmora::fake::Dongle;
using velmora::fake::DongleBehaviour;
using velmora::fake::FakeDongles;
using velmora::fake::RecordedReport;

namespace {

// Byte 0 is the report ID, which hid_write() expects first even when it is zero. Bytes 2 to 4 hold
// 0x069B68, that is 433000, least significant byte first; the 60 bytes after them are zero.
const unsigned char kReport[65] = {0x00, 0x64, 0x68, 0x9B, 0x06};

// Opens, writes one report, reads with `timeoutMs`, closes; returns what the read returned
// (bytes, 0 on timeout, -1 on error; -2 if the open failed).
int Exchange(const FakeDongles& dongles, std::size_t index, int timeoutMs,
             unsigned char* reply = nullptr) {
  hid_device* device = hid_open_path(dongles.DevicePath(index).c_str());
  if (device == nullptr) return -2;
  // The write result is not looked at: callers judge the exchange by the read result, or by the
  // reports the fake dongle recorded.
  hid_write(device, kReport, sizeof kReport);
  unsigned char buffer[65] = {};
  // The length is fixed at 65, so a `reply` passed in must have room for 65 bytes.
  const int n = hid_read_timeout(device, reply != nullptr ? reply : buffer, 65, timeoutMs);
  hid_close(device);
  return n;
}

}  // namespace

// Each test builds its own FakeDongles, so behaviours, delays and recorded reports do not carry
// over from one test to the next.
class TestFakeDongles : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // When a check fails here, Qt Test runs none of the test functions, so they never start without
  // the mocked devices.
  void initTestCase() {
    QVERIFY2(FakeDongles::UnderUmockdev(), "run this test under umockdev-wrapper");
    QCOMPARE(hid_init(), 0);
  }
  void cleanupTestCase() { hid_exit(); }

  void read_returnsReplyWithoutReportId_onlyAfterReplyDelay();
  void read_dropsReplyMeantForEarlierOpen();
  void reportListener_seesEveryReport_withDeviceIndex();
  void setBehaviour_switchesBetweenAnsweringSilentAndRefusing();
  void waitForReports_returnsFalse_whenTooFewArrive();
  void holdWrites_keepsTheWriteFromReturning_untilReleased();
};

void TestFakeDongles::read_returnsReplyWithoutReportId_onlyAfterReplyDelay() {
  FakeDongles dongles({Dongle(0x5A)});
  dongles.SetReplyDelay(0, 300ms);
  hid_device* device = hid_open_path(dongles.DevicePath(0).c_str());
  QVERIFY(device != nullptr);
  hid_write(device, kReport, sizeof kReport);

  unsigned char reply[65] = {};
  // 10 ms is well inside the 300 ms reply delay, so this read times out with 0. The next one waits
  // up to 2000 ms and gets the 64 bytes left once the report ID is gone.
  QCOMPARE(hid_read_timeout(device, reply, sizeof reply, 10), 0);
  QCOMPARE(hid_read_timeout(device, reply, sizeof reply, 2000), 64);
  QCOMPARE(reply[0], 0x00);
  QCOMPARE(reply[1], 0x5A);  // byte 2 of the 65-byte reply
  hid_close(device);
}

void TestFakeDongles::read_dropsReplyMeantForEarlierOpen() {
  FakeDongles dongles({Dongle()});
  dongles.SetReplyDelay(0, 100ms);
  QCOMPARE(Exchange(dongles, 0, 0), 0);  // gone before the reply came
  // Outlasts the 100 ms delay, so the reply to the closed handle has come due before the next
  // open.
  std::this_thread::sleep_for(300ms);

  dongles.SetReplyDelay(0, 0ms);
  // With the dongle silent from here on, any bytes the next exchange read could only be the old
  // reply.
  dongles.SetBehaviour(0, DongleBehaviour::NeverAnswers);
  QCOMPARE(Exchange(dongles, 0, 50), 0);
}

void TestFakeDongles::reportListener_seesEveryReport_withDeviceIndex() {
  FakeDongles dongles({Dongle(), Dongle()});
  std::mutex mutex;
  std::vector<std::size_t> indexes;
  std::vector<std::vector<std::uint8_t>> bytes;
  dongles.SetReportListener([&](std::size_t index, const RecordedReport& report) {
    // The listener may run on another thread than the test, so both vectors are only touched under
    // the mutex.
    std::lock_guard lock(mutex);
    indexes.push_back(index);
    bytes.push_back(report.bytes);
  });

  QCOMPARE(Exchange(dongles, 1, 1000), 64);
  QCOMPARE(Exchange(dongles, 0, 1000), 64);
  QVERIFY(dongles.WaitForReports(0, 1, 2s));

  std::lock_guard lock(mutex);
  // Dongle 1 was used first, so the order shows that the index names the dongle and is not a
  // running count.
  QCOMPARE(indexes, (std::vector<std::size_t>{1, 0}));
  QCOMPARE(bytes.at(0), std::vector<std::uint8_t>(kReport, kReport + 65));
}

void TestFakeDongles::setBehaviour_switchesBetweenAnsweringSilentAndRefusing() {
  FakeDongles dongles({Dongle(7)});
  unsigned char reply[65] = {};

  QCOMPARE(Exchange(dongles, 0, 1000, reply), 64);
  QCOMPARE(reply[1], 7);
  dongles.SetBehaviour(0, DongleBehaviour::RefusesOpen);
  QCOMPARE(Exchange(dongles, 0, 1000), -2);
  dongles.SetBehaviour(0, DongleBehaviour::NeverAnswers);
  QCOMPARE(Exchange(dongles, 0, 20), 0);
  dongles.SetBehaviour(0, DongleBehaviour::Answers);
  dongles.SetResult(0, 9);
  QCOMPARE(Exchange(dongles, 0, 1000, reply), 64);
  QCOMPARE(reply[1], 9);

  // Four exchanges, three reports: the refused open returned -2 before anything was written.
  QCOMPARE(dongles.ReportCount(0), std::size_t{3});
  QCOMPARE(dongles.OpenHandles(0), std::size_t{0});
}

void TestFakeDongles::waitForReports_returnsFalse_whenTooFewArrive() {
  FakeDongles dongles({Dongle()});
  std::thread writer([&] { Exchange(dongles, 0, 0); });
  QVERIFY(dongles.WaitForReports(0, 1, 2s));
  writer.join();

  // One report is already counted, so waiting for two has to run the full 50 ms and fail.
  QVERIFY(!dongles.WaitForReports(0, 2, 50ms));
  dongles.ClearReports(0);
  QCOMPARE(dongles.ReportCount(0), std::size_t{0});
}

void TestFakeDongles::holdWrites_keepsTheWriteFromReturning_untilReleased() {
  FakeDongles dongles({Dongle(0x5A)});
  dongles.HoldWrites(0);
  // -100 is a value hid_write() and hid_read_timeout() do not return, so it means "not returned
  // yet".
  std::atomic<int> written{-100};
  unsigned char reply[65] = {};
  std::atomic<int> read{-100};
  std::thread tuning([&] {
    hid_device* device = hid_open_path(dongles.DevicePath(0).c_str());
    if (device == nullptr) return;
    written = hid_write(device, kReport, sizeof kReport);
    read = hid_read_timeout(device, reply, 65, 1000);
    hid_close(device);
  });
  // The report has arrived, but its write has not returned.
  QVERIFY(dongles.WaitForReports(0, 1, 5s));
  // Polled, because the held count may rise a moment after the report is recorded.
  QTRY_COMPARE(dongles.HeldWrites(0), std::size_t{1});
  QCOMPARE(written.load(), -100);

  dongles.ReleaseWrites(0);
  // `reply` is a plain array filled by the thread; only after the join may the test read it.
  tuning.join();
  QCOMPARE(written.load(), 65);
  QCOMPARE(read.load(), 64);
  QCOMPARE(int{reply[1]}, 0x5A);
  QCOMPARE(dongles.HeldWrites(0), std::size_t{0});

  // Released for good; a slow write still returns in full, and its reply follows it.
  dongles.SetWriteDelay(0, 50ms);
  QCOMPARE(Exchange(dongles, 0, 1000), 64);
  // The held write and the slow one, each recorded once.
  QCOMPARE(dongles.ReportCount(0), std::size_t{2});
}

// Runs without a GUI application object, so no display is needed. The class is declared in this
// .cpp, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestFakeDongles)
#include "tst_fake_dongles.moc"
