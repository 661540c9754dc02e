// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/receiver_tuner.h"

#include "receiver/receiver.h"

namespace velmora {

void ReceiverTuner::Tune(std::int32_t frequencyKHz) { TuneReceiver(frequencyKHz); }

}  // namespace velmora
