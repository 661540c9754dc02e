// SPDX-License-Identifier: GPL-3.0-or-later

#include "receiver/hidapi_transport.h"

#include <hidapi/hidapi.h>

#include <climits>
#include <cstdio>
#include <cwchar>
#include <mutex>

namespace velmora {

namespace {

// Adapts hidapi to the HidTransport interface. HidHandle is hidapi's own device pointer under
// another type, so handles are cast both ways and nothing is allocated around them. Enumerate and
// Open initialise the library first; Write, Read and Close rely on a handle that Open returned.
// Open failures are kept as text in m_lastError, a plain member without a lock.
hid_device* Native(HidHandle device) { return reinterpret_cast<hid_device*>(device); }

// hidapi's texts are wide; ours are multibyte in the current locale, as strerror() writes them.
std::string Narrow(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  std::mbstate_t state{};
  char buffer[MB_LEN_MAX];
  for (; *text != L'\0'; ++text) {
    const std::size_t n = std::wcrtomb(buffer, *text, &state);
    if (n == static_cast<std::size_t>(-1)) {
      out += '?';
      // After a failed conversion the shift state is unspecified, so it starts afresh for the next
      // character.
      state = std::mbstate_t{};
    } else {
      out.append(buffer, n);
    }
  }
  return out;
}

std::string HardwareId(std::uint16_t vendorId, std::uint16_t productId) {
  char text[32];
  std::snprintf(text, sizeof text, "HID\\VID_%04X&PID_%04X", static_cast<unsigned>(vendorId),
                static_cast<unsigned>(productId));
  return text;
}

}  // namespace

bool EnsureHidapiInitialised() {
  static std::once_flag once;
  static bool initialised = false;
  // Later callers get the stored result, so a failed initialisation is not tried again in this
  // process.
  std::call_once(once, [] { initialised = hid_init() == 0; });
  return initialised;
}

HidapiTransport::HidapiTransport(std::uint16_t vendorId, std::uint16_t productId)
    : m_vendorId(vendorId), m_productId(productId) {}

std::vector<HidDeviceEntry> HidapiTransport::Enumerate() {
  std::vector<HidDeviceEntry> devices;
  if (!EnsureHidapiInitialised()) return devices;
  hid_device_info* list = hid_enumerate(m_vendorId, m_productId);
  for (const hid_device_info* info = list; info != nullptr; info = info->next) {
    if (info->path == nullptr) continue;
    // Both strings are copied into the entry, so they outlive the list freed below.
    devices.push_back({info->path, HardwareId(info->vendor_id, info->product_id)});
  }
  hid_free_enumeration(list);
  return devices;
}

HidHandle HidapiTransport::Open(const std::string& path) {
  if (!EnsureHidapiInitialised()) {
    m_lastError = "hidapi could not be initialised";
    return kNoHidHandle;
  }
  hid_device* device = hid_open_path(path.c_str());
  if (device == nullptr) {
    // There is no device to ask after a failed open; a null handle asks hidapi for its global
    // error.
    m_lastError = Narrow(hid_error(nullptr));
    if (m_lastError.empty()) m_lastError = "cannot open " + path;
    return kNoHidHandle;
  }
  return reinterpret_cast<HidHandle>(device);
}

int HidapiTransport::Write(HidHandle device, const std::uint8_t* data, std::size_t length) {
  if (device == kNoHidHandle) return -1;
  return hid_write(Native(device), data, length);
}

int HidapiTransport::Read(HidHandle device, std::uint8_t* data, std::size_t length,
                          int timeoutMs) {
  if (device == kNoHidHandle) return -1;
  // hidapi takes -1 as "wait for ever".
  return hid_read_timeout(Native(device), data, length, timeoutMs < 0 ? 0 : timeoutMs);
}

void HidapiTransport::Close(HidHandle device) {
  if (device != kNoHidHandle) hid_close(Native(device));
}

// A later successful Open() does not clear the text, so it means something only right after a
// failure.
std::string HidapiTransport::LastError() const { return m_lastError; }

}  // namespace velmora
