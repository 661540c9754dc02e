// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The sysfs description of one fake hidraw device and its parent HID device, in the text
// format umockdev_testbed_add_from_string() reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::fake {

// Report descriptor of a vendor-defined device with one 64-byte input and one 64-byte output
// report and no report IDs (the dongle's interface).
const std::vector<std::uint8_t>& VendorReportDescriptor();

struct HidrawRecord {
  std::string hidSyspath;     // "/sys/devices/..../0003:VVVV:PPPP.NNNN" (with the /sys prefix)
  std::string hidrawSyspath;  // hidSyspath + "/hidraw/hidraw<index>"
  std::string devnode;        // "/dev/hidraw<index>"
  std::string text;           // both devices, hidraw node first
};

// Builds the record of device `index`. Each device sits under its own port directory whose
// name sorts by index, so enumeration lists the devices in index order whatever their ids.
HidrawRecord MakeHidrawRecord(std::size_t index, std::uint16_t vendorId, std::uint16_t productId,
                              const std::string& name, const std::string& serial);

}  // namespace velmora::fake
