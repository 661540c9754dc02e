// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The texts of the four frequency fields, as the user left them.
struct SearchFields {
  std::u16string start;
  std::u16string end;
  std::u16string step;
  std::u16string current;
};

// What the search needs from its window. All calls come on the window's thread.
class SearchView {
 public:
  virtual ~SearchView() = default;

  // The fields' present texts (the window copies its edits into its string members first).
  virtual SearchFields ReadFields() = 0;

  // Moves the level bar to `level`, 0..32768.
  virtual void ShowLevel(std::int32_t level) = 0;

  // Writes `frequencyKHz` as signed decimal text into the large display and then into the
  // "Current:" field, in that order.
  virtual void ShowFrequency(std::int32_t frequencyKHz) = 0;
};

// Sends a frequency to the receiver. Synchronous; the search never looks at the outcome, so
// a failing receiver simply leaves the search going on.
class FrequencyTuner {
 public:
  virtual ~FrequencyTuner() = default;
  virtual void Tune(std::int32_t frequencyKHz) = 0;
};

}  // namespace velmora
