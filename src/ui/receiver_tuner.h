// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The real receiver dongle as the search's tuner.

#include "search/search_view.h"

namespace velmora {

// Each Tune() finds the dongle anew and sends it the frequency; it never fails visibly.
class ReceiverTuner final : public FrequencyTuner {
 public:
  void Tune(std::int32_t frequencyKHz) override;
};

}  // namespace velmora
