// SPDX-License-Identifier: GPL-3.0-or-later

#include "receiver/receiver.h"

#include "receiver/frequency_command.h"
#include "receiver/hidapi_transport.h"

namespace velmora {

void TuneReceiver(HidTransport& transport, std::int32_t frequencyKHz) {
  HidHandle device = kNoHidHandle;
  if (HIDOpen(transport, device) == 1) HIDSetFreq(transport, device, frequencyKHz, kReplyTimeoutMs);
  // The search carries on whatever happened; only the handle must not outlive the call.
  if (device != kNoHidHandle) transport.Close(device);
}

void TuneReceiver(std::int32_t frequencyKHz) {
  HidapiTransport transport(kDongleVendorId, kDongleProductId);
  TuneReceiver(transport, frequencyKHz);
}

}  // namespace velmora
