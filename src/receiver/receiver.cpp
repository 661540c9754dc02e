// SPDX-License-Identifier: GPL-3.0-or-later

#include "receiver/receiver.h"

#include "receiver/frequency_command.h"
#include "receiver/hidapi_transport.h"

namespace velmora {

TuningReport TuneReceiver(HidTransport& transport, std::int32_t frequencyKHz) {
  // Never called off, so there is always a report.
  return *Exchange(transport, ExchangeRequest{false, 0, frequencyKHz});
}

TuningReport TuneReceiver(std::int32_t frequencyKHz) {
  HidapiTransport transport(kDongleVendorId, kDongleProductId);
  return TuneReceiver(transport, frequencyKHz);
}

}  // namespace velmora
