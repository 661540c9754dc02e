// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The seam between the receiver link and the system's HID layer: enumerate, open, write, read
// with a timeout, close. HidapiTransport (receiver/hidapi_transport.h) is the real one; tests
// put small fakes in its place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// One present HID device.
struct HidDeviceEntry {
  std::string path;        // what HidTransport::Open takes, e.g. "/dev/hidraw3"
  std::string hardwareId;  // the device's first hardware ID, e.g. "HID\VID_04D8&PID_FB56",
                           // in whatever letter case the system reports it
};

// An open device. Opaque; only the transport that opened it may use or close it.
struct HidDevice;
using HidHandle = HidDevice*;
inline constexpr HidHandle kNoHidHandle = nullptr;

class HidTransport {
 public:
  virtual ~HidTransport() = default;

  // The present HID devices in the system's enumeration order. Empty when there are none and
  // when enumeration fails.
  virtual std::vector<HidDeviceEntry> Enumerate() = 0;

  // Opens the device at `path` for reading and writing. Returns kNoHidHandle on failure;
  // LastError() then says why. The caller owns the handle and must Close() it.
  virtual HidHandle Open(const std::string& path) = 0;

  // Sends one output report of `length` bytes: data[0] is the report ID (0 for a device that
  // uses none), the report follows. Returns the number of bytes written, -1 on failure.
  virtual int Write(HidHandle device, const std::uint8_t* data, std::size_t length) = 0;

  // Waits up to `timeoutMs` milliseconds (>= 0) for one input report and copies at most
  // `length` bytes of it into `data`. Returns the number of bytes copied, 0 when no report came
  // in time, -1 on failure. A device without report IDs delivers its report without an ID byte
  // (hidapi on every platform); a transport may also deliver the ID byte first, the report
  // then being one byte longer.
  virtual int Read(HidHandle device, std::uint8_t* data, std::size_t length, int timeoutMs) = 0;

  // Closes `device`. kNoHidHandle is ignored.
  virtual void Close(HidHandle device) = 0;

  // What went wrong in the last failed Open(), as the system says it (e.g. "Failed to open a
  // device with path '/dev/hidraw3': Permission denied"); empty when nothing failed yet.
  virtual std::string LastError() const = 0;
};

}  // namespace velmora
