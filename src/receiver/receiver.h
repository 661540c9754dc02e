#pragma once
// Tuning the receiver dongle (USB HID, vendor 04D8, product FB56).
//
// CONTRACT: every call finds the dongle anew, opens the first one in enumeration order, sends
// one set-frequency report, waits a bounded time for one reply and closes it again. It never
// reports failure and never takes longer than about kReplyTimeoutMs plus the discovery.

#include <cstdint>

namespace velmora {

class HidTransport;  // the seam to the HID layer (receiver/hid_transport.h)

inline constexpr int kReplyTimeoutMs = 50;

// Sends `frequencyKHz` (its low 24 bits) to the receiver through hidapi.
void TuneReceiver(std::int32_t frequencyKHz);

// The same through any HID transport.
void TuneReceiver(HidTransport& transport, std::int32_t frequencyKHz);

}  // namespace velmora
