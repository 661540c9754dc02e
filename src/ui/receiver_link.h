// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window needs of its receiver: a tuner that takes a frequency at once and sends it
// on elsewhere, and can say whether the last one is still on its way.

#include "search/search_view.h"

namespace velmora {

class ReceiverLink : public FrequencyTuner {
 public:
  // Hands `frequencyKHz` over and returns at once (FrequencyTuner).
  void Tune(std::int32_t frequencyKHz) override = 0;

  // True while a frequency handed to Tune() has not yet been written to the receiver and
  // answered (or given up at the reply bound). The search makes no step meanwhile.
  virtual bool ExchangeInFlight() const noexcept = 0;

  // Nothing handed over before or after is sent any more, apart from a write already under
  // way; returns at once. The window calls it when it ends, before the fields are saved.
  virtual void Stop() noexcept = 0;
};

}  // namespace velmora
