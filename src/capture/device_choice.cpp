// SPDX-License-Identifier: GPL-3.0-or-later

#include "capture/device_choice.h"

#include "capture/capture.h"

namespace velmora {

DeviceChoice ChooseDevice(const std::vector<std::string>& arguments) {
  // The program path is left out: paths are full of "/s..." on this platform.
  std::string options;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (i > 1) options += ' ';
    options += arguments[i];
  }
  for (int index = 0; index < kChoosableInputs; ++index) {
    if (options.find("/s" + std::to_string(index)) == std::string::npos) continue;
    return {index, "Sound device: input " + std::to_string(index)};
  }
  return {kDefaultInputDevice, "Sound input: default"};
}

std::string NamedInputStatusText(int deviceId, const std::optional<std::string>& description) {
  return "Sound device: " +
         (description ? *description : "input " + std::to_string(deviceId) + " not found");
}

}  // namespace velmora
