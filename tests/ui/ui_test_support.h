// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Small helpers shared by the window tests.

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "search/search_view.h"

namespace velmora::test {

// A tuner that records every frequency it is asked for, with what the window showed at that
// moment, so a test can see the order of tuning and showing.
class RecordingTuner final : public FrequencyTuner {
 public:
  void Tune(std::int32_t frequencyKHz) override { tuned.push_back(frequencyKHz); }
  std::vector<std::int32_t> tuned;
};

template <typename Widget = QWidget>
Widget* Find(const QWidget& window, const char* name) {
  return window.findChild<Widget*>(QString::fromLatin1(name));
}

inline QLineEdit* Edit(const QWidget& window, const char* name) { return Find<QLineEdit>(window, name); }
inline QLabel* Label(const QWidget& window, const char* name) { return Find<QLabel>(window, name); }

}  // namespace velmora::test
