// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A spin box for a number from 0 to a highest value, in which a number typed past the highest
// becomes the highest instead of losing the keystroke (40000 in a field that goes to 32767 used
// to read 4000, and a digit typed after it keeps the highest). Each time it says so through
// `pastHighest`.
//
// The window's thread only.

#include <QSpinBox>
#include <functional>

namespace velmora {

class RangeSpinBox final : public QSpinBox {
  Q_OBJECT

 public:
  using QSpinBox::QSpinBox;

  // Called when a number typed became the highest.
  void SetPastHighest(std::function<void()> pastHighest) {
    m_pastHighest = std::move(pastHighest);
  }

 protected:
  QValidator::State validate(QString& input, int& pos) const override;

 private:
  std::function<void()> m_pastHighest;
};

}  // namespace velmora
