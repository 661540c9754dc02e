// SPDX-License-Identifier: GPL-3.0-or-later

#include "receiver/device_access_notice.h"

#include <cerrno>
#include <cstring>

namespace velmora {

// Turns a failed open into at most one line of advice per notice object: OnOpenFailed classifies
// the error text first and claims the printed flag second, so a failure of another kind leaves the
// flag unspent.
std::string PermissionNoticeText(const std::string& path) {
  return "velmora: no permission to open the receiver dongle at " + path +
         "; install the udev rule 70-velmora.rules (sudo cp 70-velmora.rules "
         "/usr/lib/udev/rules.d/ && sudo udevadm control --reload-rules, then replug the dongle)";
}

bool IsPermissionDenied(const std::string& errorText) {
  if (errorText.find("Permission denied") != std::string::npos) return true;
  const char* localised = std::strerror(EACCES);
  // An empty needle is found in every string, so an empty message must not reach find().
  return localised != nullptr && *localised != '\0' &&
         errorText.find(localised) != std::string::npos;
}

DeviceAccessNotice::DeviceAccessNotice(std::FILE* sink) : m_sink(sink) {}

bool DeviceAccessNotice::OnOpenFailed(const std::string& path, const std::string& errorText) {
  if (!IsPermissionDenied(errorText)) return false;
  // The exchange returns the old value: the first caller gets false and goes on to print.
  if (m_printed.exchange(true)) return false;
  const std::string line = PermissionNoticeText(path) + "\n";
  std::fputs(line.c_str(), m_sink);
  std::fflush(m_sink);
  return true;
}

DeviceAccessNotice& ProcessDeviceAccessNotice() {
  static DeviceAccessNotice notice(stderr);
  return notice;
}

}  // namespace velmora
