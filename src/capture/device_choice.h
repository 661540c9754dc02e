// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Which sound input to record from, chosen from the command line.

#include <optional>
#include <string>
#include <vector>

#include "capture/sound_server_timeouts.h"

namespace velmora {

// How many inputs the command line can choose: "/s0".."/s4".
inline constexpr int kChoosableInputs = 5;

struct DeviceChoice {
  int deviceId;            // 0..kChoosableInputs - 1, or kDefaultInputDevice
  std::string statusText;  // UTF-8: "Sound device: input N" (until the capture names it) or
                           // "Sound input: default"
};

// One capture input of the sound server, in the order "/s0".."/s4" count them.
struct SoundInputInfo {
  int index;                // 0.. as "/sN" chooses it
  std::string name;         // the server's name for it
  std::string description;  // the product name shown to the user (UTF-8)
  bool isDefault;           // the server's default input
};

// The server's capture inputs (monitors of outputs left out), or nothing when the server
// cannot be asked within `timeoutMs`.
std::optional<std::vector<SoundInputInfo>> ListSoundInputs(int timeoutMs = kInputListTimeoutMs);

// `arguments` is the whole command line as argv gives it, program path first. "/s0".."/s4"
// are looked for, in that order, in the arguments after the program path joined with spaces.
// Asks nobody: a numbered input is named later, by the capture (NamedInputStatusText).
DeviceChoice ChooseDevice(const std::vector<std::string>& arguments);

// The status line once the capture knows numbered input `deviceId`: "Sound device: <its
// description>", or "Sound device: input N not found" when it has none (nothing).
std::string NamedInputStatusText(int deviceId, const std::optional<std::string>& description);

}  // namespace velmora
