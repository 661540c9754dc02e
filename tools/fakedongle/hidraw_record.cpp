// SPDX-License-Identifier: GPL-3.0-or-later

#include "hidraw_record.h"

#include <cstdio>

namespace velmora::fake {

namespace {

// Builds the umockdev text description of one fake hidraw device. Index and ids are turned into
// sysfs paths, and those paths tie together a hidraw node record and its parent HID record, which
// carries the report descriptor as hex. Nothing is created here; the caller gets the text along
// with the matching /sys and /dev paths.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High nibble first, leading zero kept: 0x06 becomes "06".
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

// Arguments the format does not use are ignored, so callers pad with 0. Output is cut at 127
// characters, so strings of arbitrary length are concatenated instead.
std::string Format(const char* format, unsigned a, unsigned b, unsigned c) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

}  // namespace

const std::vector<std::uint8_t>& VendorReportDescriptor() {
  static const std::vector<std::uint8_t> kDescriptor = {
      0x06, 0x00, 0xFF,  // Usage Page (Vendor Defined 0xFF00)
      0x09, 0x01,        // Usage (0x01)
      0xA1, 0x01,        // Collection (Application)
      0x15, 0x00,        //   Logical Minimum (0)
      0x26, 0xFF, 0x00,  //   Logical Maximum (255)
      0x75, 0x08,        //   Report Size (8)
      0x95, 0x40,        //   Report Count (64)
      0x09, 0x01,        //   Usage (0x01)
      0x81, 0x02,        //   Input (Data, Variable, Absolute)
      0x95, 0x40,        //   Report Count (64)
      0x09, 0x01,        //   Usage (0x01)
      0x91, 0x02,        //   Output (Data, Variable, Absolute)
      0xC0,              // End Collection
  };
  return kDescriptor;
}

HidrawRecord MakeHidrawRecord(std::size_t index, std::uint16_t vendorId, std::uint16_t productId,
                              const std::string& name, const std::string& serial) {
  const auto n = static_cast<unsigned>(index);
  const std::string hidName = Format("0003:%04X:%04X", vendorId, productId, 0) +
                              Format(".%04X", n + 1, 0, 0);
  // The zero-padded port comes before the ids in the path, so sorting by path follows the index up
  // to 999, whatever the ids.
  const std::string port = Format("/devices/platform/velmora-fake/port%03u", n, 0, 0);
  const std::string hidPath = port + "/" + hidName;
  const std::string hidrawName = "hidraw" + std::to_string(n);
  const std::string hidrawPath = hidPath + "/hidraw/" + hidrawName;

  std::string text;
  text += "P: " + hidrawPath + "\n";
  text += "E: DEVNAME=/dev/" + hidrawName + "\n";
  text += "E: SUBSYSTEM=hidraw\n";
  text += "E: MAJOR=243\n";
  text += "E: MINOR=" + std::to_string(n) + "\n";
  text += "A: dev=243:" + std::to_string(n) + "\n";
  // Relative to the hidraw node's directory: three levels up is the port, then hidName leads back
  // to the parent.
  text += "L: device=../../../" + hidName + "\n";
  // The blank line ends this device's record.
  text += "\n";
  text += "P: " + hidPath + "\n";
  text += "E: SUBSYSTEM=hid\n";
  text += "E: DRIVER=hid-generic\n";
  text += Format("E: HID_ID=0003:%08X:%08X\n", vendorId, productId, 0);
  text += "E: HID_NAME=" + name + "\n";
  text += "E: HID_PHYS=usb-velmora-fake-" + std::to_string(n) + "/input0\n";
  text += "E: HID_UNIQ=" + serial + "\n";
  text += Format("E: MODALIAS=hid:b0003g0001v%08Xp%08X\n", vendorId, productId, 0);
  text += "H: report_descriptor=" + Hex(VendorReportDescriptor()) + "\n";
  text += "\n";

  // The P: lines leave out the /sys prefix, so it is added here.
  return HidrawRecord{"/sys" + hidPath, "/sys" + hidrawPath, "/dev/" + hidrawName, text};
}

}  // namespace velmora::fake
