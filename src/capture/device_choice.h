// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Which sound input to record from, chosen from the command line.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct DeviceChoice {
  int deviceId;            // 0..4, or kDefaultInputDevice
  std::string statusText;  // UTF-8: "Sound device: <name>" or "Sound input: default"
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
std::optional<std::vector<SoundInputInfo>> ListSoundInputs(int timeoutMs = 2000);

// Name of numbered input `index` (0..), or nothing when no such input exists or the sound
// server cannot be asked. Must return within a bounded time.
using InputNameLookup = std::function<std::optional<std::string>(int index)>;

// `arguments` is the whole command line as argv gives it, program path first. "/s0".."/s4"
// are looked for, in that order, in the arguments after the program path joined with spaces.
DeviceChoice ChooseDevice(const std::vector<std::string>& arguments, const InputNameLookup& lookup);

// The same, asking the sound server for the names.
DeviceChoice ChooseDevice(const std::vector<std::string>& arguments);

}  // namespace velmora
