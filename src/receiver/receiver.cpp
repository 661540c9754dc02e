// SPDX-License-Identifier: GPL-3.0-or-later

#include "receiver/receiver.h"

#include "receiver/frequency_command.h"
#include "receiver/hidapi_transport.h"

namespace velmora {

TuningReport TuneReceiver(HidTransport& transport, std::int32_t frequencyKHz) {
  TuningReport report;
  report.frequencyKHz = frequencyKHz;
  HidHandle device = kNoHidHandle;
  if (OpenDongle(transport, device, report.outcome)) {
    report.outcome =
        SendFrequency(transport, device, frequencyKHz, kReplyTimeoutMs, report.writeReturned);
  } else {
    report.writeReturned = ReceiverClock::now();
  }
  // The search carries on whatever happened; only the handle must not outlive the call.
  if (device != kNoHidHandle) transport.Close(device);
  return report;
}

TuningReport TuneReceiver(std::int32_t frequencyKHz) {
  HidapiTransport transport(kDongleVendorId, kDongleProductId);
  return TuneReceiver(transport, frequencyKHz);
}

}  // namespace velmora
