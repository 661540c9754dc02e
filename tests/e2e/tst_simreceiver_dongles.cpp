// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated receiver seen from the program's side: this test runs as its child, as velmora
// would, and talks to the fake devices through the real hidapi while it records the sink the
// receiver plays into.
//
// Started as: simreceiver --decoy --dongles 3 --never-answers 2 --sink velmora_b
//                         --scenario one-channel --log $VELMORA_SIM_LOG -- tst_simreceiver_dongles
// so the devices are: the decoy, then dongles 0 and 1 (answer), then dongle 2 (never answers);
// 433050 kHz carries a tone of peak 16000 over noise of 300.
#include <QtTest>

#include <hidapi/hidapi.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "level_recorder.h"
#include "report_log_reader.h"

namespace {

constexpr int kChannel = 433050;  // of the one-channel scenario
constexpr int kQuiet = 433051;
constexpr int kHoldLevel = 1024;
constexpr unsigned short kVendor = 0x04D8;
constexpr unsigned short kProduct = 0xFB56;

using Clock = std::chrono::steady_clock;

std::vector<std::string> DonglePaths() {
  std::vector<std::string> paths;
  hid_device_info* list = hid_enumerate(kVendor, kProduct);
  for (hid_device_info* d = list; d != nullptr; d = d->next) paths.push_back(d->path);
  hid_free_enumeration(list);
  return paths;
}

std::array<unsigned char, 65> Report(int frequency) {
  std::array<unsigned char, 65> report{};
  report[1] = 0x64;
  report[2] = static_cast<unsigned char>(frequency & 0xFF);
  report[3] = static_cast<unsigned char>((frequency >> 8) & 0xFF);
  report[4] = static_cast<unsigned char>((frequency >> 16) & 0xFF);
  return report;
}

struct Exchange {
  bool opened = false;
  int written = -1;
  int read = -1;
  int result = -1;  // byte 2 of the 65-byte reply
};

// One set-frequency exchange, as the program makes it: open, write, read with a timeout, close.
Exchange Tune(const std::string& path, int frequency, int replyTimeoutMs = 200) {
  Exchange exchange;
  hid_device* device = hid_open_path(path.c_str());
  if (device == nullptr) return exchange;
  exchange.opened = true;
  const auto report = Report(frequency);
  exchange.written = hid_write(device, report.data(), report.size());
  std::array<unsigned char, 65> reply{};
  exchange.read = hid_read_timeout(device, reply.data(), reply.size(), replyTimeoutMs);
  if (exchange.read > 1) exchange.result = reply[1];  // hidapi leaves out the report-ID byte
  hid_close(device);
  return exchange;
}

QString LogPath() { return qEnvironmentVariable("VELMORA_SIM_LOG"); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

class TestSimReceiverDongles : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase() { m_recorder.Stop(); hid_exit(); }
  void enumeration_listsTheDecoyFirstThenTheDongles();
  void setFrequency_getsOneReplyAndOneLogLine_data();
  void setFrequency_getsOneReplyAndOneLogLine();
  void audio_followsTheFirstDonglesTuning_withinMilliseconds();
  void audio_ignoresTheSecondDongle();
  void unplugSignal_removesTheFirstDongle_andReplugSignalBringsItBack();

 private:
  LevelRecorder m_recorder;
  std::vector<std::string> m_dongles;
  std::string m_decoy;
};

void TestSimReceiverDongles::initTestCase() {
  QVERIFY2(!LogPath().isEmpty(), "run this test inside simreceiver (see CMakeLists.txt)");
  QCOMPARE(hid_init(), 0);
  m_dongles = DonglePaths();
  QCOMPARE(m_dongles.size(), std::size_t{3});
  std::string error;
  QVERIFY2(m_recorder.Start("velmora_b.monitor", 5, error), error.c_str());
  // The receiver's noise on the monitor shows that playing and recording both run (a fresh
  // sound server can hold a new recording back for a second or two).
  QTRY_VERIFY_WITH_TIMEOUT(m_recorder.LatestPeak() > 0, 10000);
}

void TestSimReceiverDongles::enumeration_listsTheDecoyFirstThenTheDongles() {
  hid_device_info* list = hid_enumerate(0, 0);
  std::vector<std::pair<unsigned short, unsigned short>> ids;
  for (hid_device_info* d = list; d != nullptr; d = d->next) ids.emplace_back(d->vendor_id, d->product_id);
  hid_free_enumeration(list);
  QCOMPARE(ids.size(), std::size_t{4});
  QVERIFY(ids[0] != std::make_pair(kVendor, kProduct));
  for (std::size_t i = 1; i < ids.size(); ++i) QVERIFY(ids[i] == std::make_pair(kVendor, kProduct));
}

void TestSimReceiverDongles::setFrequency_getsOneReplyAndOneLogLine_data() {
  QTest::addColumn<int>("dongle");
  QTest::addColumn<int>("frequency");
  QTest::addColumn<bool>("answers");
  QTest::newRow("dongle 0") << 0 << 433000 << true;
  QTest::newRow("dongle 1, largest 24-bit frequency") << 1 << 0xFFFFFF << true;
  QTest::newRow("dongle 2 never answers") << 2 << 433001 << false;
}

void TestSimReceiverDongles::setFrequency_getsOneReplyAndOneLogLine() {
  QFETCH(int, dongle);
  QFETCH(int, frequency);
  QFETCH(bool, answers);
  const qsizetype before = ReadReportLog(LogPath()).size();
  const Exchange exchange = Tune(m_dongles[static_cast<std::size_t>(dongle)], frequency);
  QVERIFY(exchange.opened);
  QCOMPARE(exchange.written, 65);
  if (answers) {
    QCOMPARE(exchange.read, 64);
    QCOMPARE(exchange.result, 1);
  } else {
    QCOMPARE(exchange.read, 0);  // timed out
  }
  // The line is written before the reply is sent, so it is there by now.
  const QVector<LoggedReport> reports = ReadReportLog(LogPath());
  QCOMPARE(reports.size(), before + 1);
  const LoggedReport& line = reports.back();
  QCOMPARE(line.kind, QStringLiteral("dongle"));
  QCOMPARE(line.index, dongle);
  QCOMPARE(line.frequencyKHz, frequency);
  const auto report = Report(frequency);
  QCOMPARE(line.bytes, QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(report.data()), 65).toHex(' ')));
}

// The audio switches to the new frequency's level as soon as the report is written: measured
// from just before hid_write to the first sample at the new level on the sink's monitor.
void TestSimReceiverDongles::audio_followsTheFirstDonglesTuning_withinMilliseconds() {
  QVERIFY(Tune(m_dongles[0], kQuiet).opened);
  QTest::qWait(200);
  std::vector<double> toLoud, toQuiet;
  for (int i = 0; i < 40; ++i) {
    const bool loud = i % 2 == 0;
    m_recorder.Arm(kHoldLevel, loud);
    hid_device* device = hid_open_path(m_dongles[0].c_str());
    QVERIFY(device != nullptr);
    const auto report = Report(loud ? kChannel : kQuiet);
    const auto sent = Clock::now();
    QCOMPARE(hid_write(device, report.data(), report.size()), 65);
    std::array<unsigned char, 65> reply{};
    hid_read_timeout(device, reply.data(), reply.size(), 200);
    hid_close(device);
    const auto crossing = m_recorder.WaitForCrossing(std::chrono::milliseconds(2000));
    QVERIFY2(crossing.has_value(), loud ? "the channel was never heard" : "the channel never went quiet");
    const double ms = std::chrono::duration<double, std::milli>(crossing->sample - sent).count();
    (loud ? toLoud : toQuiet).push_back(ms);
    // The search needs the new audio within about 90 ms of the tuning to hold on the right
    // channel; far beyond that the receiver would be of no use for testing it.
    QVERIFY2(ms < 90.0, qPrintable(QStringLiteral("tuning %1 heard after %2 ms").arg(i).arg(ms)));
    QTest::qWait(50 + (i * 7) % 60);  // vary the phase against the playback's chunks
  }
  qInfo("tuning to audio: to loud median %.1f ms (max %.1f), to quiet median %.1f ms (max %.1f)",
        Median(toLoud), *std::max_element(toLoud.begin(), toLoud.end()), Median(toQuiet),
        *std::max_element(toQuiet.begin(), toQuiet.end()));
}

void TestSimReceiverDongles::audio_ignoresTheSecondDongle() {
  QVERIFY(Tune(m_dongles[0], kQuiet).opened);
  QTest::qWait(150);
  m_recorder.Arm(kHoldLevel, true);
  QCOMPARE(Tune(m_dongles[1], kChannel).result, 1);
  QVERIFY(!m_recorder.WaitForCrossing(std::chrono::milliseconds(400)).has_value());
  // The recorder itself hears the channel when the first dongle is tuned to it.
  m_recorder.Arm(kHoldLevel, true);
  QCOMPARE(Tune(m_dongles[0], kChannel).result, 1);
  QVERIFY(m_recorder.WaitForCrossing(std::chrono::milliseconds(1000)).has_value());
}

// SIGUSR1 to the simulated receiver unplugs dongle 0: it leaves the enumeration and its
// receiver falls silent. SIGUSR2 plugs it back in at the same path; it is heard again once tuned.
void TestSimReceiverDongles::unplugSignal_removesTheFirstDongle_andReplugSignalBringsItBack() {
  QCOMPARE(Tune(m_dongles[0], kChannel).result, 1);
  QTest::qWait(100);
  QVERIFY(m_recorder.LatestPeak() > kHoldLevel);

  m_recorder.Arm(kHoldLevel, false);
  QCOMPARE(::kill(getppid(), SIGUSR1), 0);
  QTRY_COMPARE_WITH_TIMEOUT(DonglePaths().size(), std::size_t{2}, 3000);
  QVERIFY(DonglePaths()[0] != m_dongles[0]);
  QVERIFY(m_recorder.WaitForCrossing(std::chrono::milliseconds(1000)).has_value());
  QVERIFY(!Tune(m_dongles[0], kChannel).opened);

  QCOMPARE(::kill(getppid(), SIGUSR2), 0);
  QTRY_COMPARE_WITH_TIMEOUT(DonglePaths().size(), std::size_t{3}, 3000);
  QCOMPARE(DonglePaths()[0], m_dongles[0]);
  m_recorder.Arm(kHoldLevel, true);
  QCOMPARE(Tune(m_dongles[0], kChannel).result, 1);
  QVERIFY(m_recorder.WaitForCrossing(std::chrono::milliseconds(1000)).has_value());
}

QTEST_GUILESS_MAIN(TestSimReceiverDongles)
#include "tst_simreceiver_dongles.moc"
