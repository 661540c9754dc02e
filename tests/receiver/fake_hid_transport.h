// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A HidTransport without hardware: a list of devices, scripted outcomes, and a record of every
// call, so tests can see what was opened, written and closed.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "receiver/hid_transport.h"

namespace velmora::test {

struct FakeHidEntry {
  std::string path;
  std::string hardwareId;
  std::string openError;               // non-empty: Open() fails with this text
  std::vector<std::uint8_t> reply;     // what one Read() delivers; empty: Read() returns readResult
  int readResult = 0;                  // used when `reply` is empty (0: timeout, -1: error)
  int writeResult = 65;                // what Write() returns
};

class FakeHidTransport final : public HidTransport {
 public:
  struct Write {
    std::string path;
    std::vector<std::uint8_t> bytes;
  };

  std::vector<FakeHidEntry> devices;

  // What happened.
  int enumerations = 0;
  std::vector<std::string> openAttempts;  // paths, failed ones included
  int opens = 0;                          // successful
  int closes = 0;                         // of handles that were open
  int invalidCloses = 0;                  // Close() of something that was not open
  std::vector<Write> writes;
  std::vector<int> readTimeouts;
  int reads = 0;

  // Called as each call returns, with its name ("enumerate", "open", "write", "read"): lets a
  // test act between the steps of an exchange.
  std::function<void(const std::string& call)> afterCall;

  std::vector<HidDeviceEntry> Enumerate() override {
    ++enumerations;
    std::vector<HidDeviceEntry> list;
    for (const auto& d : devices) list.push_back({d.path, d.hardwareId});
    After("enumerate");
    return list;
  }

  HidHandle Open(const std::string& path) override {
    openAttempts.push_back(path);
    for (std::size_t i = 0; i < devices.size(); ++i) {
      if (devices[i].path != path) continue;
      if (!devices[i].openError.empty()) {
        m_lastError = devices[i].openError;
        return kNoHidHandle;
      }
      ++opens;
      m_open.push_back(i);
      After("open");
      return HandleFor(m_open.size() - 1);
    }
    m_lastError = "Failed to open a device with path '" + path + "': No such file or directory";
    return kNoHidHandle;
  }

  int Write(HidHandle device, const std::uint8_t* data, std::size_t length) override {
    const FakeHidEntry* entry = EntryOf(device);
    if (entry == nullptr) return -1;
    writes.push_back({entry->path, std::vector<std::uint8_t>(data, data + length)});
    After("write");
    return entry->writeResult;
  }

  int Read(HidHandle device, std::uint8_t* data, std::size_t length, int timeoutMs) override {
    readTimeouts.push_back(timeoutMs);
    ++reads;
    const FakeHidEntry* entry = EntryOf(device);
    if (entry == nullptr) return -1;
    if (entry->reply.empty()) return entry->readResult;
    const std::size_t n = std::min(length, entry->reply.size());
    std::memcpy(data, entry->reply.data(), n);
    return static_cast<int>(n);
  }

  void Close(HidHandle device) override {
    const std::size_t slot = SlotOf(device);
    if (slot < m_open.size() && m_open[slot] != kClosed) {
      m_open[slot] = kClosed;
      ++closes;
    } else {
      ++invalidCloses;
    }
  }

  std::string LastError() const override { return m_lastError; }

  std::vector<std::string> WrittenPaths() const {
    std::vector<std::string> paths;
    for (const auto& w : writes) paths.push_back(w.path);
    return paths;
  }

 private:
  void After(const std::string& call) {
    if (afterCall) afterCall(call);
  }

  static constexpr std::size_t kClosed = static_cast<std::size_t>(-1);

  // Handles are 1 + the slot of the open in m_open, so kNoHidHandle never is one.
  static HidHandle HandleFor(std::size_t slot) {
    return reinterpret_cast<HidHandle>(static_cast<std::uintptr_t>(slot + 1));
  }
  static std::size_t SlotOf(HidHandle device) {
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(device)) - 1;
  }
  const FakeHidEntry* EntryOf(HidHandle device) const {
    const std::size_t slot = SlotOf(device);
    if (device == kNoHidHandle || slot >= m_open.size() || m_open[slot] == kClosed) return nullptr;
    return &devices[m_open[slot]];
  }

  std::vector<std::size_t> m_open;  // slot -> device index, or kClosed
  std::string m_lastError;
};

}  // namespace velmora::test
