// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Small helpers shared by the window tests.

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "ui/receiver_link.h"

namespace velmora::test {

// A receiver link that records every frequency it is asked for, so a test can see the order of
// tuning and showing. Every exchange is over at once unless the test says one is in flight;
// nothing is recorded after Stop().
class RecordingTuner final : public ReceiverLink {
 public:
  void Tune(std::int32_t frequencyKHz) override {
    if (!stopped) tuned.push_back(frequencyKHz);
  }
  bool ExchangeInFlight() const noexcept override { return inFlight; }
  void Stop() noexcept override { stopped = true; }

  std::vector<std::int32_t> tuned;
  bool inFlight = false;
  bool stopped = false;
};

template <typename Widget = QWidget>
Widget* Find(const QWidget& window, const char* name) {
  return window.findChild<Widget*>(QString::fromLatin1(name));
}

inline QLineEdit* Edit(const QWidget& window, const char* name) { return Find<QLineEdit>(window, name); }
inline QLabel* Label(const QWidget& window, const char* name) { return Find<QLabel>(window, name); }

}  // namespace velmora::test
