// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// HidTransport on hidapi (hidapi-hidraw on Linux).

#include <cstdint>
#include <string>

#include "receiver/hid_transport.h"

namespace velmora {

class HidapiTransport final : public HidTransport {
 public:
  // Enumerate() lists only devices with these ids; 0 means any (hidapi's own filter, which
  // spares it reading the descriptors of all other HID devices).
  explicit HidapiTransport(std::uint16_t vendorId = 0, std::uint16_t productId = 0);

  // Hardware IDs read "HID\VID_vvvv&PID_pppp" (four upper-case hex digits each).
  std::vector<HidDeviceEntry> Enumerate() override;
  HidHandle Open(const std::string& path) override;
  int Write(HidHandle device, const std::uint8_t* data, std::size_t length) override;
  // A negative timeout counts as 0: this never blocks without a bound.
  int Read(HidHandle device, std::uint8_t* data, std::size_t length, int timeoutMs) override;
  void Close(HidHandle device) override;
  std::string LastError() const override;

 private:
  std::uint16_t m_vendorId;
  std::uint16_t m_productId;
  std::string m_lastError;
};

// Initialises hidapi once per process (thread-safe); false if that failed. Every
// HidapiTransport calls it; nothing needs to call it first.
bool EnsureHidapiInitialised();

}  // namespace velmora
