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

// The frequencies the receiver can be tuned to, in kHz: the set-frequency report carries 24
// bits. Anything outside is never sent, since the receiver would tune another frequency than
// the one shown; the search still shows it and steps past it.
inline constexpr std::int32_t kReceiverLowestKHz = 0;
inline constexpr std::int32_t kReceiverHighestKHz = 16777215;

constexpr bool InReceiverRange(std::int32_t frequencyKHz) noexcept {
  return frequencyKHz >= kReceiverLowestKHz && frequencyKHz <= kReceiverHighestKHz;
}

// Sends a frequency to the receiver; the search hands it only frequencies in the receiver's
// range. Synchronous; the search never looks at the outcome, so a failing receiver simply
// leaves the search going on.
class FrequencyTuner {
 public:
  virtual ~FrequencyTuner() = default;
  virtual void Tune(std::int32_t frequencyKHz) = 0;
};

}  // namespace velmora
