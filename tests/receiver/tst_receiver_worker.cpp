// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver worker on a transport whose writes (or enumerations) block until the test lets
// them through: the order of tunings and reports, the newest waiting tuning replacing older
// ones, and a stop that waits a bounded time, lets nothing more out and ends the thread.
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "receiver/frequency_command.h"
#include "receiver/receiver_worker.h"

using namespace std::chrono_literals;
using velmora::HidDeviceEntry;
using velmora::HidHandle;
using velmora::ReceiverClock;
using velmora::ReceiverWorker;
using velmora::TuningOutcome;
using velmora::TuningReport;

namespace {

constexpr auto kPatience = 10s;  // only against a hang; nothing here is timed

// What the test and the transport (on the worker's thread) share; it outlives both.
struct Dongle {
  std::mutex mutex;
  std::condition_variable changed;
  bool holdWrites = false;
  bool holdEnumerations = false;
  int writesStarted = 0;
  int enumerationsStarted = 0;
  int opens = 0;
  std::vector<std::int32_t> written;  // frequencies, in the order the writes began
  bool transportGone = false;         // the worker has ended and freed its transport

  template <typename Predicate>
  bool WaitFor(Predicate done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kPatience, done);
  }
  void Release() {
    {
      std::lock_guard lock(mutex);
      holdWrites = false;
      holdEnumerations = false;
    }
    changed.notify_all();
  }
};

// One receiver dongle that answers every report; a write blocks while the test holds writes.
class HoldingTransport final : public velmora::HidTransport {
 public:
  explicit HoldingTransport(std::shared_ptr<Dongle> dongle) : m_dongle(std::move(dongle)) {}
  ~HoldingTransport() override {
    {
      std::lock_guard lock(m_dongle->mutex);
      m_dongle->transportGone = true;
    }
    m_dongle->changed.notify_all();
  }

  std::vector<HidDeviceEntry> Enumerate() override {
    std::unique_lock lock(m_dongle->mutex);
    ++m_dongle->enumerationsStarted;
    m_dongle->changed.notify_all();
    m_dongle->changed.wait(lock, [this] { return !m_dongle->holdEnumerations; });
    return {{"/dev/hidraw0", "HID\\VID_04D8&PID_FB56"}};
  }
  HidHandle Open(const std::string&) override {
    std::lock_guard lock(m_dongle->mutex);
    ++m_dongle->opens;
    return reinterpret_cast<HidHandle>(std::uintptr_t{1});
  }
  int Write(HidHandle, const std::uint8_t* data, std::size_t length) override {
    std::unique_lock lock(m_dongle->mutex);
    ++m_dongle->writesStarted;
    m_dongle->written.push_back(data[2] | data[3] << 8 | data[4] << 16);
    m_dongle->changed.notify_all();
    m_dongle->changed.wait(lock, [this] { return !m_dongle->holdWrites; });
    return static_cast<int>(length);
  }
  int Read(HidHandle, std::uint8_t* data, std::size_t length, int) override {
    std::fill(data, data + length, 0);
    return 64;
  }
  void Close(HidHandle) override {}
  std::string LastError() const override { return {}; }

 private:
  std::shared_ptr<Dongle> m_dongle;
};

// Collects reports from the worker's thread.
struct Reports {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<TuningReport> list;

  ReceiverWorker::ReportSink Sink() {
    return [this](const TuningReport& report) {
      {
        std::lock_guard lock(mutex);
        list.push_back(report);
      }
      changed.notify_all();
    };
  }
  bool WaitForCount(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kPatience, [&] { return list.size() >= count; });
  }
  std::vector<TuningReport> Copy() {
    std::lock_guard lock(mutex);
    return list;
  }
};

struct Fixture {
  std::shared_ptr<Dongle> dongle = std::make_shared<Dongle>();
  Reports reports;
  std::unique_ptr<ReceiverWorker> worker =
      std::make_unique<ReceiverWorker>(reports.Sink(), std::make_unique<HoldingTransport>(dongle));

  ~Fixture() {
    // Whatever a test left blocked, the worker must end before `reports` goes.
    worker.reset();
    dongle->Release();
    dongle->WaitFor([this] { return dongle->transportGone; });
  }

  void HoldWrites() {
    std::lock_guard lock(dongle->mutex);
    dongle->holdWrites = true;
  }
  void HoldEnumerations() {
    std::lock_guard lock(dongle->mutex);
    dongle->holdEnumerations = true;
  }
  bool WaitForEnumerationsStarted(int count) {
    return dongle->WaitFor([&] { return dongle->enumerationsStarted >= count; });
  }
  bool TransportGone() {
    std::lock_guard lock(dongle->mutex);
    return dongle->transportGone;
  }
  int Opens() {
    std::lock_guard lock(dongle->mutex);
    return dongle->opens;
  }
  bool WaitForWritesStarted(int count) {
    return dongle->WaitFor([&] { return dongle->writesStarted >= count; });
  }
  std::vector<std::int32_t> Written() {
    std::lock_guard lock(dongle->mutex);
    return dongle->written;
  }
};

std::vector<std::int32_t> Frequencies(const std::vector<TuningReport>& reports) {
  std::vector<std::int32_t> frequencies;
  for (const TuningReport& report : reports) frequencies.push_back(report.frequencyKHz);
  return frequencies;
}

}  // namespace

class TestReceiverWorker : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void reports_followTheTuningsInOrder_eachAfterItsWrite() {
    Fixture f;
    std::vector<ReceiverClock::time_point> asked;
    for (std::int32_t frequency : {433000, 433001, 433002}) {
      asked.push_back(ReceiverClock::now());
      QCOMPARE(f.worker->Request(frequency), std::uint64_t(asked.size()));
      QVERIFY(f.reports.WaitForCount(asked.size()));
    }
    const std::vector<TuningReport> reports = f.reports.Copy();
    QCOMPARE(Frequencies(reports), (std::vector<std::int32_t>{433000, 433001, 433002}));
    QCOMPARE(f.Written(), Frequencies(reports));
    for (std::size_t i = 0; i < reports.size(); ++i) {
      QCOMPARE(reports[i].request, std::uint64_t(i + 1));
      QCOMPARE(reports[i].outcome, TuningOutcome::Tuned);
      QVERIFY(reports[i].writeReturned >= asked[i]);
      if (i + 1 < asked.size()) QVERIFY(reports[i].writeReturned <= asked[i + 1]);
    }
  }

  void request_replacesTheTuningStillWaiting_whileAWriteBlocks() {
    Fixture f;
    f.HoldWrites();
    f.worker->Request(433000);
    QVERIFY(f.WaitForWritesStarted(1));
    f.worker->Request(433001);
    f.worker->Request(433002);
    QCOMPARE(f.worker->Request(433003), std::uint64_t{4});
    QVERIFY(f.reports.Copy().empty());

    f.dongle->Release();
    QVERIFY(f.reports.WaitForCount(2));
    const std::vector<TuningReport> reports = f.reports.Copy();
    QCOMPARE(Frequencies(reports), (std::vector<std::int32_t>{433000, 433003}));
    QCOMPARE(reports[1].request, std::uint64_t{4});  // the newest request: the worker is idle
    QCOMPARE(f.Written(), (std::vector<std::int32_t>{433000, 433003}));
  }

  void stop_givesUpWaiting_andLetsNothingMoreOut_whileAWriteBlocks_data() {
    QTest::addColumn<bool>("destroyInstead");
    QTest::newRow("stopped") << false;
    QTest::newRow("destroyed") << true;
  }

  // The write never returns while the test holds it: the stop's wait runs out, the tuning
  // waiting behind the write is dropped, and the thread ends on its own once let go.
  void stop_givesUpWaiting_andLetsNothingMoreOut_whileAWriteBlocks() {
    QFETCH(bool, destroyInstead);
    Fixture f;
    f.HoldWrites();
    f.worker->Request(433000);
    QVERIFY(f.WaitForWritesStarted(1));
    f.worker->Request(433001);  // waits in the mailbox

    // Neither call may wait for the blocked write, or this test never gets past it.
    if (destroyInstead) {
      f.worker.reset();
    } else {
      QVERIFY(!f.worker->Stop());
      QCOMPARE(f.worker->Request(433002), std::uint64_t{0});
      QVERIFY(!f.worker->Stop());  // again: no longer than the first call's bound
    }

    f.dongle->Release();
    QVERIFY(f.dongle->WaitFor([&] { return f.dongle->transportGone; }));
    QCOMPARE(f.Written(), std::vector<std::int32_t>{433000});
    QVERIFY(f.reports.Copy().empty());
    if (!destroyInstead) QTRY_VERIFY_WITH_TIMEOUT(f.worker->Stop(), 10000);  // ended since: joined
  }

  // Nothing stuck: the tuning asked for just before the stop still goes out, and by the time
  // Stop() returns the thread has ended and let go of everything.
  void stop_sendsTheLastTuning_andEndsTheThread_whenTheWorkerIsFree() {
    Fixture f;
    f.worker->Request(433000);
    QVERIFY(f.worker->Stop());
    QVERIFY(f.TransportGone());
    QCOMPARE(f.Written(), std::vector<std::int32_t>{433000});
    QCOMPARE(f.worker->Request(433001), std::uint64_t{0});
  }

  // A look, or a tuning with a newer one behind it, is not worth waiting for: the stop calls it
  // off, and it goes no further than the step it is in (here the enumeration).
  void stop_callsOffTheExchangeUnderWay_whenItIsALookOrStale_data() {
    QTest::addColumn<bool>("look");
    QTest::newRow("look") << true;
    QTest::newRow("tuning with a newer one waiting") << false;
  }

  void stop_callsOffTheExchangeUnderWay_whenItIsALookOrStale() {
    QFETCH(bool, look);
    Fixture f;
    f.HoldEnumerations();
    if (look) f.worker->RequestLook();
    else f.worker->Request(433000);
    QVERIFY(f.WaitForEnumerationsStarted(1));
    if (!look) f.worker->Request(433001);

    QVERIFY(!f.worker->Stop());  // still inside the enumeration
    f.dongle->Release();
    QVERIFY(f.dongle->WaitFor([&] { return f.dongle->transportGone; }));
    QCOMPARE(f.Opens(), 0);
    // The newer tuning came too late for the stop's bound: dropped.
    QVERIFY(f.Written().empty());
    QVERIFY(f.reports.Copy().empty());
  }

  // A look opens and closes the receiver and writes nothing; a tuning waiting beside it goes
  // first, and looks asked for meanwhile are one.
  void look_writesNothing_andWaitsBehindATuning() {
    Fixture f;
    f.worker->RequestLook();
    QVERIFY(f.reports.WaitForCount(1));
    QVERIFY(f.reports.Copy()[0].look);
    QCOMPARE(f.reports.Copy()[0].outcome, TuningOutcome::Found);
    QVERIFY(f.Written().empty());

    f.HoldWrites();
    f.worker->Request(433000);
    QVERIFY(f.WaitForWritesStarted(1));
    f.worker->RequestLook();
    f.worker->RequestLook();
    f.worker->Request(433005);
    f.dongle->Release();
    QVERIFY(f.reports.WaitForCount(4));
    const std::vector<TuningReport> reports = f.reports.Copy();
    QCOMPARE(reports.size(), std::size_t{4});
    QCOMPARE(reports[1].frequencyKHz, 433000);
    QCOMPARE(reports[2].frequencyKHz, 433005);
    QVERIFY(!reports[2].look);
    QVERIFY(reports[3].look);
    QCOMPARE(f.Written(), (std::vector<std::int32_t>{433000, 433005}));
  }
};

QTEST_GUILESS_MAIN(TestReceiverWorker)
#include "tst_receiver_worker.moc"
