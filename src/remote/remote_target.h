// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What remote control may see and do in the program: the receiver's frequency, the newest
// block's level, the hold level, the search commands and the one-step tunings. The rigctl
// protocol talks only to this, so it works the same against the window and against a fake.
//
// Every call is made on the thread that runs the server's event loop (the window's thread),
// one at a time, and must return without blocking on a device.

#include <cstdint>

namespace velmora {

class RemoteTarget {
 public:
  virtual ~RemoteTarget() = default;

  // The frequency last tuned, in kHz.
  virtual std::int32_t FrequencyKHz() const = 0;
  // Tunes `kHz` as typing it and pressing ">" would, stopping a running search or Measure.
  // `kHz` is already inside the receiver's range (0..kReceiverMaxKHz). Returns false, having
  // sent nothing, when the program refuses it.
  virtual bool TuneTo(std::int32_t kHz) = 0;

  // The newest measured block's peak, 0..32768.
  virtual std::int32_t NewestPeak() const = 0;
  // The level above which a block holds the search, 0..kMaxHoldLevel.
  virtual std::int32_t HoldLevel() const = 0;
  // `level` is already inside 0..kMaxHoldLevel.
  virtual void SetHoldLevel(std::int32_t level) = 0;

  // ">>": a search upward over the range or the chosen channel list. False when the program
  // cannot start one now.
  virtual bool StartSearchUp() = 0;
  // A search over the chosen channel list. False when there is none.
  virtual bool StartListSearch() = 0;
  // "Stop".
  virtual void StopSearch() = 0;
  // ">" and "<": one step from the frequency last tuned.
  virtual void TuneStepUp() = 0;
  virtual void TuneStepDown() = 0;

  // The number of connected remote clients changed to `count` (0..the server's limit).
  virtual void RemoteClientsChanged(int count) = 0;
};

// The receiver takes the low 24 bits of a kHz frequency.
inline constexpr std::int32_t kReceiverMaxKHz = 16777215;

}  // namespace velmora
