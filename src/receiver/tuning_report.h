// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What became of one tuning sent to the receiver: the record the receiver worker hands back to
// the window for every frequency it sent (receiver/receiver_worker.h).

#include <chrono>
#include <cstdint>

namespace velmora {

enum class TuningOutcome {
  Tuned,         // the report was written and a reply came within kReplyTimeoutMs, whatever
                 // its result byte
  NoReceiver,    // no dongle is present
  NoPermission,  // the first dongle found may not be opened by this user
  CouldNotOpen,  // the first dongle found could not be opened for another reason
  WriteFailed,   // the dongle was opened but the report could not be written
  NoReply,       // the report was written but no reply came within kReplyTimeoutMs
  Found,         // a look only: the receiver is there and may be opened (nothing was written)
};

// The clock of every time the receiver reports: std::chrono::steady_clock, which is
// CLOCK_MONOTONIC on Linux, the clock the capture's block times are taken on too.
using ReceiverClock = std::chrono::steady_clock;

struct TuningReport {
  // A look for the receiver (found, opened, closed; nothing written), not a tuning: `request`
  // and `frequencyKHz` are 0, and `outcome` is Found, NoReceiver, NoPermission or CouldNotOpen.
  bool look = false;
  std::uint64_t request = 0;       // which request this tuning served (see ReceiverWorker)
  std::int32_t frequencyKHz = 0;   // the frequency sent
  TuningOutcome outcome = TuningOutcome::NoReceiver;
  std::uint8_t result = 0;  // the reply's result byte when Tuned, else 0
  // When the write of the report returned (successful or not). For outcomes that wrote
  // nothing (NoReceiver, NoPermission, CouldNotOpen): when the attempt was given up.
  ReceiverClock::time_point writeReturned{};
};

}  // namespace velmora
