// SPDX-License-Identifier: GPL-3.0-or-later

#include "capture/device_choice.h"

#include "capture/capture.h"

namespace velmora {

namespace {

// How long the window's start may wait for the server to name the chosen input.
constexpr int kNameLookupTimeoutMs = 1000;

constexpr int kChoosableInputs = 5;  // "/s0".."/s4"

}  // namespace

DeviceChoice ChooseDevice(const std::vector<std::string>& arguments, const InputNameLookup& lookup) {
  // The program path is left out: paths are full of "/s..." on this platform.
  std::string options;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (i > 1) options += ' ';
    options += arguments[i];
  }
  for (int index = 0; index < kChoosableInputs; ++index) {
    if (options.find("/s" + std::to_string(index)) == std::string::npos) continue;
    std::optional<std::string> name;
    if (lookup) name = lookup(index);
    return {index, "Sound device: " +
                       (name ? *name : "input " + std::to_string(index) + " not found")};
  }
  return {kDefaultInputDevice, "Sound input: default"};
}

DeviceChoice ChooseDevice(const std::vector<std::string>& arguments) {
  return ChooseDevice(arguments, [](int index) -> std::optional<std::string> {
    const auto inputs = ListSoundInputs(kNameLookupTimeoutMs);
    if (!inputs || index < 0 || static_cast<std::size_t>(index) >= inputs->size()) {
      return std::nullopt;
    }
    return (*inputs)[static_cast<std::size_t>(index)].description;
  });
}

}  // namespace velmora
