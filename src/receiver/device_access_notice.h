// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Tells the user, once per run, that the receiver dongle is there but this user may not open
// it, and how to fix that (the udev rule shipped with the program).

#include <atomic>
#include <cstdio>
#include <string>

namespace velmora {

// The line printed for the dongle at `path`, without the newline.
std::string PermissionNoticeText(const std::string& path);

// True when `errorText`, an open failure as the HID layer words it, says permission was
// denied: it holds "Permission denied" or the current locale's text for EACCES (hidapi words
// the failure with strerror(), which follows the locale the window sets).
bool IsPermissionDenied(const std::string& errorText);

class DeviceAccessNotice {
 public:
  // Prints to `sink` (not owned; must outlive this object).
  explicit DeviceAccessNotice(std::FILE* sink);

  // To be called after opening the dongle at `path` failed with `errorText`. When that was for
  // lack of permission and this object has printed nothing yet, prints PermissionNoticeText
  // and a newline to the sink and returns true; otherwise prints nothing and returns false.
  // Thread-safe: of concurrent callers at most one prints.
  bool OnOpenFailed(const std::string& path, const std::string& errorText);

 private:
  std::FILE* m_sink;
  std::atomic<bool> m_printed{false};
};

// The process-wide notice on standard error, used by TuneReceiver.
DeviceAccessNotice& ProcessDeviceAccessNotice();

}  // namespace velmora
