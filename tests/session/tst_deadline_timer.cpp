// SPDX-License-Identifier: GPL-3.0-or-later
// The deadline timer on a clock the test moves by hand: its QTimer runs in real time, but it
// runs out only when the test's clock says the newest deadline has come, and once per deadline.
#include <QSignalSpy>
#include <QtTest>
#include <cstdint>

#include "session/deadline_timer.h"

using namespace velmora;

namespace {

constexpr int kPatienceMs = 10000;  // against a hang only
constexpr std::int64_t kMs = 1'000'000;

std::int64_t g_nowNs = 0;
std::int64_t TestNow() noexcept { return g_nowNs; }

// Lets the event loop run a while; the QTimer runs out and is armed again many times meanwhile.
void Idle() { QTest::qWait(60); }

}  // namespace

class TestDeadlineTimer : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { g_nowNs = 1000 * kMs; }

  void runsOut_onceAtTheDeadline_andNotBefore() {
    DeadlineTimer timer(nullptr, &TestNow);
    QSignalSpy ran(&timer, &DeadlineTimer::timeout);
    timer.StartIn(5);
    Idle();
    QCOMPARE(ran.count(), 0);  // the clock has not moved: however long the loop ran
    QVERIFY(timer.IsActive());
    g_nowNs += 5 * kMs;
    QTRY_COMPARE_WITH_TIMEOUT(ran.count(), 1, kPatienceMs);
    QVERIFY(!timer.IsActive());
    g_nowNs += 50 * kMs;
    Idle();
    QCOMPARE(ran.count(), 1);
  }

  // As the newest block moves the audio watch on: the first deadline passes unnoticed.
  void movedLater_runsOutAtTheNewestDeadlineOnly() {
    DeadlineTimer timer(nullptr, &TestNow);
    QSignalSpy ran(&timer, &DeadlineTimer::timeout);
    timer.StartIn(5);
    for (int block = 0; block < 3; ++block) {
      g_nowNs += 4 * kMs;
      timer.StartIn(5);
      Idle();
    }
    QCOMPARE(ran.count(), 0);  // 12 ms on, past the first deadline but not the newest
    g_nowNs += 4 * kMs;
    Idle();
    QCOMPARE(ran.count(), 0);
    g_nowNs += 1 * kMs;
    QTRY_COMPARE_WITH_TIMEOUT(ran.count(), 1, kPatienceMs);
  }

  // A sooner deadline does not wait for the QTimer armed for the later one.
  void movedSooner_runsOutAtTheSoonerDeadline() {
    DeadlineTimer timer(nullptr, &TestNow);
    QSignalSpy ran(&timer, &DeadlineTimer::timeout);
    timer.StartIn(10 * kPatienceMs);
    timer.StartIn(5);
    g_nowNs += 5 * kMs;
    QTRY_COMPARE_WITH_TIMEOUT(ran.count(), 1, kPatienceMs);
  }

  void stopped_neverRunsOut_untilStartedAgain() {
    DeadlineTimer timer(nullptr, &TestNow);
    QSignalSpy ran(&timer, &DeadlineTimer::timeout);
    timer.StartIn(5);
    timer.Stop();
    QVERIFY(!timer.IsActive());
    g_nowNs += 10 * kMs;
    Idle();
    QCOMPARE(ran.count(), 0);
    timer.StartIn(5);
    g_nowNs += 5 * kMs;
    QTRY_COMPARE_WITH_TIMEOUT(ran.count(), 1, kPatienceMs);
  }

  // As the audio watch says "no audio" again every second: started anew while it runs out.
  void startedFromItsTimeout_runsOutAgain() {
    DeadlineTimer timer(nullptr, &TestNow);
    QSignalSpy ran(&timer, &DeadlineTimer::timeout);
    connect(&timer, &DeadlineTimer::timeout, &timer, [&timer] { timer.StartIn(5); });
    timer.StartIn(5);
    for (int round = 1; round <= 3; ++round) {
      g_nowNs += 5 * kMs;
      QTRY_COMPARE_WITH_TIMEOUT(ran.count(), round, kPatienceMs);
    }
    QVERIFY(timer.IsActive());
  }
};

QTEST_GUILESS_MAIN(TestDeadlineTimer)
#include "tst_deadline_timer.moc"
