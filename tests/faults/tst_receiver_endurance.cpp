// SPDX-License-Identifier: GPL-3.0-or-later
// Thousands of tunings through the real hidapi with fake dongles: every one finds, opens and
// closes the device, so anything kept by mistake (a descriptor, a thread, memory) adds up.
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "fake_dongles.h"
#include "process_usage.h"
#include "receiver/receiver.h"

using velmora::fake::Dongle;
using velmora::fake::DongleBehaviour;
using velmora::fake::FakeDongles;
using velmora::fake::FakeHidDevice;

Q_DECLARE_METATYPE(DongleBehaviour)

namespace {

// The fake dongles' side of a closed connection goes away on their own thread a moment after
// the program closed it; read the count once it has stopped moving.
int SettledDescriptors() {
  int last = velmora::test::OpenDescriptors();
  for (int i = 0; i < 40; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int now = velmora::test::OpenDescriptors();
    if (now == last) return now;
    last = now;
  }
  return last;
}

}  // namespace

class TestReceiverEndurance : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QVERIFY2(FakeDongles::UnderUmockdev(), "run under umockdev-wrapper"); }

  void tuneReceiver_keepsNothing_overManyTunings_data() {
    QTest::addColumn<bool>("dongleAttached");
    QTest::addColumn<DongleBehaviour>("behaviour");
    QTest::addColumn<int>("tunings");
    QTest::newRow("answering dongle") << true << DongleBehaviour::Answers << 10000;
    QTest::newRow("no dongle") << false << DongleBehaviour::Answers << 10000;
    // Not here: a dongle refusing to open. umockdev's preload (0.17) connects a socket of its own
    // for every open of a fake node, failed ones included, and never lets go of it; so it, not
    // the program, keeps two descriptors per failed open and aborts after a few dozen.
    // Each of these waits out the reply timeout.
    QTest::newRow("dongle never answering") << true << DongleBehaviour::NeverAnswers << 100;
  }

  void tuneReceiver_keepsNothing_overManyTunings() {
    QFETCH(bool, dongleAttached);
    QFETCH(DongleBehaviour, behaviour);
    QFETCH(int, tunings);
    std::vector<FakeHidDevice> devices;
    if (dongleAttached) devices.push_back(Dongle(1, behaviour));
    FakeDongles dongles(devices);

    // Counted as they come, so that the fake dongle's own record can be emptied on the way and
    // does not grow with the run.
    std::atomic<std::size_t> reports{0};
    dongles.SetReportListener([&reports](std::size_t, const velmora::fake::RecordedReport&) { ++reports; });

    // A first round lets hidapi, libudev and umockdev set up what they keep for the process.
    for (int i = 0; i < 20; ++i) velmora::TuneReceiver(433000 + i);
    const int descriptors = SettledDescriptors();
    const int threads = velmora::test::Threads();
    const std::int64_t residentKiB = velmora::test::ResidentKiB();
    reports = 0;

    for (int i = 0; i < tunings; ++i) {
      velmora::TuneReceiver(433000 + i % 200);
      if (dongleAttached && i % 500 == 0) dongles.ClearReports(0);
    }

    // The fake dongles close their side of each connection on their own thread, a moment later.
    QTRY_VERIFY2_WITH_TIMEOUT(velmora::test::OpenDescriptors() <= descriptors,
                              qPrintable(QStringLiteral("%1 descriptors open, %2 before")
                                             .arg(velmora::test::OpenDescriptors())
                                             .arg(descriptors)),
                              2000);
    QCOMPARE(velmora::test::Threads(), threads);
    if (velmora::test::kResidentMemoryIsMeaningful) {
      const std::int64_t growthKiB = velmora::test::ResidentKiB() - residentKiB;
      qInfo("%d tunings: resident memory grew by %lld KiB", tunings, static_cast<long long>(growthKiB));
      // Generous: a leak of even 100 bytes per tuning would pass 1 MB here.
      QVERIFY2(growthKiB < 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(growthKiB)));
    }
    if (dongleAttached) {
      QCOMPARE(dongles.OpenHandles(0), std::size_t{0});
      QCOMPARE(reports.load(), static_cast<std::size_t>(tunings));
    }
  }
};

QTEST_GUILESS_MAIN(TestReceiverEndurance)
#include "tst_receiver_endurance.moc"
