// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Tuning the receiver dongle (USB HID, vendor 04D8, product FB56).
//
// CONTRACT: every call finds the dongle anew, opens the first one in enumeration order, sends
// one set-frequency report, waits a bounded time for one reply and closes it again. It returns
// what happened but never acts on it: no dongle, a dongle that cannot be opened, a failed write
// or a missing reply all end the call quietly; nothing is retried and no handle stays open
// afterwards. Apart from the write, which the system does not bound, it never takes longer than
// about kReplyTimeoutMs plus the discovery. The one exception to the silence: a dongle this
// user may not open is named once per process on standard error, with the udev rule that
// fixes it (receiver/device_access_notice.h).
//
// Synchronous, and a write to a wedged dongle may block for seconds: the program never calls it
// (its tunings go through a ReceiverWorker, receiver/receiver_worker.h); the receiver's tests
// and benchmarks do. Call it from one thread at a time per transport.

#include <cstdint>

#include "receiver/frequency_command.h"
#include "receiver/tuning_report.h"

namespace velmora {

class HidTransport;  // the seam to the HID layer (receiver/hid_transport.h)

// Sends `frequencyKHz` to the receiver through hidapi: one Exchange (frequency_command.h), the
// same the window's worker runs. Returns what became of it (`request` is 0); the search never
// looks, the window may show it.
TuningReport TuneReceiver(std::int32_t frequencyKHz);

// The same through any HID transport.
TuningReport TuneReceiver(HidTransport& transport, std::int32_t frequencyKHz);

}  // namespace velmora
