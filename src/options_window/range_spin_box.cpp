// SPDX-License-Identifier: GPL-3.0-or-later
#include "options_window/range_spin_box.h"

#include <algorithm>

namespace velmora {

// Turns a typed number past the highest into the highest by rewriting `input`, where QSpinBox
// would refuse the keystroke. Text that is not plain digits between prefix and suffix, such as
// "-5", keeps the base class's answer. With a highest of 500 and the suffix " ms", "5000 ms"
// becomes "500 ms".
QValidator::State RangeSpinBox::validate(QString& input, int& pos) const {
  const QValidator::State state = QSpinBox::validate(input, pos);
  if (state != QValidator::Invalid) return state;
  QString number = input;
  if (!suffix().isEmpty() && number.endsWith(suffix())) number.chop(suffix().size());
  if (!prefix().isEmpty() && number.startsWith(prefix())) number.remove(0, prefix().size());
  number = number.trimmed();
  const bool digitsOnly = !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) {
                            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                          });
  if (!digitsOnly) return state;
  bool fits = false;
  const qlonglong typed = number.toLongLong(&fits);
  // Digits that overflow are past the highest too.
  if (fits && typed <= maximum()) return state;
  input = prefix() + QString::number(maximum()) + suffix();
  // The cursor goes behind the last digit, before the suffix: 3 in "500 ms".
  pos = static_cast<int>(input.size() - suffix().size());
  if (m_pastHighest) m_pastHighest();
  return QValidator::Acceptable;
}

}  // namespace velmora
