// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A single-shot timer for a deadline that moves on many times a second, such as "a second after
// the newest block": moving it later mostly only notes the new deadline. The underlying QTimer
// is armed again when it would run out in the second half of the new wait (so a deadline moved
// on at every block never lets it run out early), and when it runs out before the newest
// deadline (the deadline stopped moving). Restarting a QTimer at every block would register a
// new timer with the event loop (one allocation) each time.
//
// It runs out no sooner than the deadline, and about as late as a QTimer set for it would: once
// per deadline, and never after Stop(). The window's thread only (the thread it lives on).

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <optional>

namespace velmora {

class DeadlineTimer final : public QObject {
  Q_OBJECT

 public:
  // Monotonic nanoseconds; never goes back. The session times its own waits on it too.
  using Clock = std::int64_t (*)() noexcept;
  static std::int64_t SteadyNowNs() noexcept;

  explicit DeadlineTimer(QObject* parent = nullptr, Clock clock = &SteadyNowNs);

  // Runs out `ms` from now, in place of any earlier deadline, sooner or later.
  void StartIn(std::int64_t ms);
  // No deadline any more: nothing runs out until the next StartIn().
  void Stop() noexcept { m_deadlineNs.reset(); }
  // A deadline is set and has not been reached.
  bool IsActive() const noexcept { return m_deadlineNs.has_value(); }

 Q_SIGNALS:
  void timeout();

 private:
  void OnTimer();
  // Arms the QTimer for the deadline, `nowNs` being the clock's time.
  void Arm(std::int64_t nowNs);

  QTimer m_timer;
  Clock m_clock;
  std::optional<std::int64_t> m_deadlineNs;
  std::int64_t m_armedForNs = 0;  // when the QTimer runs out, while it is active
};

}  // namespace velmora
