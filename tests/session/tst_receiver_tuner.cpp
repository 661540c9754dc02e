// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver tuner's reports on the window's thread, from a worker thread talking to a
// transport the test controls: which reports wake the window on their own and which wait for
// the session's next wake-up, that a waiting report is never lost (a wait that ends, an
// overdue, a replaced tuning), and that they come in the order they were made.
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "receiver/hid_transport.h"
#include "session/receiver_tuner.h"

using namespace velmora;

namespace {

constexpr int kPatienceMs = 10000;  // against a hang only
// Long enough for a queued call posted as an exchange ended to be delivered; a report that
// waits must still be waiting after it.
constexpr int kSettleMs = 100;

// What the test and the transport (on the worker's thread) share.
struct Dongle {
  std::mutex mutex;
  std::condition_variable changed;
  bool present = true;
  bool answers = true;
  bool holdWrites = false;
  int writesLetThrough = 0;  // while writes are held
  int writesStarted = 0;
  int exchangesEnded = 0;  // closes: each exchange with an opened device ends with one

  void Release() {
    {
      std::lock_guard lock(mutex);
      holdWrites = false;
    }
    changed.notify_all();
  }
  void LetOneThrough() {
    {
      std::lock_guard lock(mutex);
      ++writesLetThrough;
    }
    changed.notify_all();
  }
  int Ended() {
    std::lock_guard lock(mutex);
    return exchangesEnded;
  }
  int WritesStarted() {
    std::lock_guard lock(mutex);
    return writesStarted;
  }
};

class TestTransport final : public HidTransport {
 public:
  explicit TestTransport(std::shared_ptr<Dongle> dongle) : m_dongle(std::move(dongle)) {}
  std::vector<HidDeviceEntry> Enumerate() override {
    std::lock_guard lock(m_dongle->mutex);
    if (!m_dongle->present) return {};
    return {{"/dev/hidraw0", "HID\\VID_04D8&PID_FB56"}};
  }
  HidHandle Open(const std::string&) override { return reinterpret_cast<HidHandle>(std::uintptr_t{1}); }
  int Write(HidHandle, const std::uint8_t*, std::size_t length) override {
    std::unique_lock lock(m_dongle->mutex);
    ++m_dongle->writesStarted;
    m_dongle->changed.wait(lock, [this] { return !m_dongle->holdWrites || m_dongle->writesLetThrough > 0; });
    if (m_dongle->holdWrites) --m_dongle->writesLetThrough;
    return static_cast<int>(length);
  }
  int Read(HidHandle, std::uint8_t* data, std::size_t length, int) override {
    std::lock_guard lock(m_dongle->mutex);
    if (!m_dongle->answers) return 0;  // the reply wait runs out
    std::fill(data, data + length, 0);
    return static_cast<int>(length);
  }
  void Close(HidHandle) override {
    {
      std::lock_guard lock(m_dongle->mutex);
      ++m_dongle->exchangesEnded;
    }
    m_dongle->changed.notify_all();
  }
  std::string LastError() const override { return {}; }

 private:
  std::shared_ptr<Dongle> m_dongle;
};

struct Listener final : ReceiverListener {
  void OnReceiverReport(const TuningReport& report) override { reports.push_back(report); }
  void OnTuningOverdue() override { ++overdues; }
  std::vector<TuningReport> reports;
  int overdues = 0;
};

struct Fixture {
  Fixture() { tuner.SetListener(&listener); }
  ~Fixture() { tuner.Stop(); }
  // Until `count` exchanges with the device have ended on the worker's thread, and then a
  // while for the event loop.
  bool Exchanged(int count) {
    if (!QTest::qWaitFor([&] { return dongle->Ended() >= count; }, kPatienceMs)) return false;
    QTest::qWait(kSettleMs);
    return true;
  }
  std::size_t Reported() const { return listener.reports.size(); }

  std::shared_ptr<Dongle> dongle = std::make_shared<Dongle>();
  ReceiverTuner tuner{std::make_unique<TestTransport>(dongle)};
  Listener listener;
};

}  // namespace

class TestReceiverTuner : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void report_wakesTheWindowAtOnce_unlessItMayWait_data() {
    QTest::addColumn<bool>("mayWait");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("look");
    QTest::addColumn<bool>("waits");
    QTest::newRow("a search runs, the receiver took it") << true << true << true << false << true;
    QTest::newRow("no search runs") << false << true << true << false << false;
    QTest::newRow("no receiver") << true << false << true << false << false;
    QTest::newRow("no reply") << true << true << false << false << false;
    QTest::newRow("a look") << true << true << true << true << false;
  }

  void report_wakesTheWindowAtOnce_unlessItMayWait() {
    QFETCH(bool, mayWait);
    QFETCH(bool, present);
    QFETCH(bool, answers);
    QFETCH(bool, look);
    QFETCH(bool, waits);
    Fixture f;
    f.dongle->present = present;
    f.dongle->answers = answers;
    QSignalSpy reported(&f.tuner, &ReceiverTuner::tuningReported);
    f.tuner.SetReportsMayWait(mayWait);
    if (look) f.tuner.LookForReceiver();
    else f.tuner.Tune(433000);
    if (!waits) {
      QTRY_COMPARE_WITH_TIMEOUT(f.Reported(), std::size_t{1}, kPatienceMs);
      QCOMPARE(f.listener.reports[0].look, look);
      QCOMPARE(reported.count(), 1);
      QVERIFY(!f.tuner.ExchangeInFlight());
      return;
    }
    QVERIFY(f.Exchanged(1));
    QCOMPARE(f.Reported(), std::size_t{0});
    QVERIFY(f.tuner.ExchangeInFlight());  // as far as the window knows
    f.tuner.TakeReports();
    QCOMPARE(f.Reported(), std::size_t{1});
    QCOMPARE(f.listener.reports[0].outcome, TuningOutcome::Tuned);
    QCOMPARE(reported.count(), 1);
    QVERIFY(!f.tuner.ExchangeInFlight());
    f.tuner.TakeReports();
    QCOMPARE(f.Reported(), std::size_t{1});  // each once
  }

  // The search stops: what waited for its next block comes now.
  void reportsWaiting_comeAtOnce_whenTheyMayWaitNoMore() {
    Fixture f;
    f.tuner.SetReportsMayWait(true);
    f.tuner.Tune(433000);
    QVERIFY(f.Exchanged(1));
    f.tuner.Tune(433005);
    QVERIFY(f.Exchanged(2));
    QCOMPARE(f.Reported(), std::size_t{0});
    f.tuner.SetReportsMayWait(false);
    QCOMPARE(f.Reported(), std::size_t{2});
    QCOMPARE(f.listener.reports[0].frequencyKHz, 433000);
    QCOMPARE(f.listener.reports[1].frequencyKHz, 433005);
  }

  // No block comes to take it: the overdue wait takes it instead, and the tuning is not said
  // to be overdue.
  void reportWaiting_isTakenByTheOverdueWait_andIsNoOverdue() {
    Fixture f;
    f.tuner.SetReportsMayWait(true);
    f.tuner.Tune(433000);
    QVERIFY(f.Exchanged(1));
    QCOMPARE(f.Reported(), std::size_t{0});
    QTRY_COMPARE_WITH_TIMEOUT(f.Reported(), std::size_t{1}, kPatienceMs);
    QCOMPARE(f.listener.overdues, 0);
    QVERIFY(!f.tuner.ExchangeInFlight());
  }

  // The report that ends an overdue (the status line says "not answering") and the report of a
  // tuning replaced while it was sent (the newest is still on its way) come at once, oldest
  // first; nothing is lost.
  void reports_afterAnOverdue_orOfAReplacedTuning_comeAtOnce_data() {
    QTest::addColumn<bool>("overdue");
    QTest::newRow("after an overdue") << true;
    QTest::newRow("replaced while it was sent") << false;
  }

  void reports_afterAnOverdue_orOfAReplacedTuning_comeAtOnce() {
    QFETCH(bool, overdue);
    Fixture f;
    f.tuner.SetReportsMayWait(true);
    f.dongle->holdWrites = true;
    f.tuner.Tune(433000);
    QVERIFY(QTest::qWaitFor([&] { return f.dongle->WritesStarted() == 1; }, kPatienceMs));
    if (overdue) QTRY_COMPARE_WITH_TIMEOUT(f.listener.overdues, 1, kPatienceMs);
    else f.tuner.Tune(433005);  // waits behind the write under way
    // Only this write returns: the newest, replaced or not, stays on its way.
    f.dongle->LetOneThrough();
    QTRY_COMPARE_WITH_TIMEOUT(f.Reported(), std::size_t{1}, kPatienceMs);
    QCOMPARE(f.listener.reports[0].frequencyKHz, 433000);
    if (overdue) {
      QVERIFY(!f.tuner.ExchangeInFlight());
      return;
    }
    // Not taken by the overdue wait, which would have said the newest is overdue.
    QCOMPARE(f.listener.overdues, 0);
    QVERIFY(f.tuner.ExchangeInFlight());
    f.dongle->Release();
    QVERIFY(f.Exchanged(2));
    f.tuner.TakeReports();
    QCOMPARE(f.Reported(), std::size_t{2});
    QCOMPARE(f.listener.reports[1].frequencyKHz, 433005);
    QVERIFY(!f.tuner.ExchangeInFlight());
  }

  // Stopped: nothing that waited is handed on any more.
  void reportsWaiting_areDropped_byStop() {
    Fixture f;
    f.tuner.SetReportsMayWait(true);
    f.tuner.Tune(433000);
    QVERIFY(f.Exchanged(1));
    f.tuner.Stop();
    f.tuner.TakeReports();
    f.tuner.SetReportsMayWait(false);
    QTest::qWait(kSettleMs);
    QCOMPARE(f.Reported(), std::size_t{0});
  }
};

QTEST_GUILESS_MAIN(TestReceiverTuner)
#include "tst_receiver_tuner.moc"
