// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Fake receiver dongles (and other HID devices) that the real hidapi finds and talks to.
//
// A FakeDongles object builds a umockdev testbed holding one hidraw device per FakeHidDevice
// it is given: the hidraw node /dev/hidrawN with its sysfs entries, its parent HID device
// (HID_ID, HID_NAME, HID_UNIQ in uevent, a `device` link and a report descriptor with one
// 64-byte vendor input report and one 64-byte vendor output report, no report IDs). hidapi's
// hid_enumerate, hid_open_path, hid_write, hid_read_timeout and hid_close then work on these
// devices exactly as on real hidraw nodes.
//
// REQUIREMENTS: the process whose hidapi should see the devices must run with umockdev's
// preload library, i.e. under `umockdev-wrapper <program>` (tests registered with
// velmora_add_test(... UMOCKDEV) are). UnderUmockdev() tells whether it does. Without the
// preload the testbed is built but nobody sees it. The testbed is found through the
// UMOCKDEV_DIR environment variable, which the constructor sets and the destructor clears, so
// at most one FakeDongles may exist in a process at a time.
//
// ENUMERATION ORDER: hidapi lists the devices in the order they were given (index 0 first),
// whatever their ids. Device i is /dev/hidraw<i>.
//
// WIRE BEHAVIOUR of a device with DongleBehaviour::Answers: every write (normally the 65-byte
// report, report ID 0 first) is recorded as written and queues one reply; a read then returns
// that reply as hidraw does for a device without report IDs: the 64 bytes *after* the report
// ID, i.e. bytes 1..64 of the 65-byte reply. With the default reply, byte 2 of the 65-byte
// reply (data[1] of hidapi's read) is `result` and every other byte is 0. poll() on the node
// reports data only while a reply is queued, so hid_read_timeout waits for its full timeout on
// a device that has nothing to say, as on real hardware.
//   NeverAnswers: writes are recorded, nothing is ever queued; reads time out.
//   RefusesOpen:  open() of the node fails with EACCES ("Permission denied"), also for root;
//                 the device is still enumerated, and nothing is recorded.
//
// SLOW WRITES: a device may take its time before a write returns, as a wedged dongle does (the
// kernel lets a HID write block for seconds): `writeDelay` makes every write return that much
// later, and HoldWrites() keeps every write from returning until ReleaseWrites(). Either way the
// report is recorded (and the listener called) when it arrives; its reply is queued, after
// `replyDelay`, once the write has returned. Unplugging the device fails a held write with
// ENODEV.
//
// THREADING: umockdev delivers every ioctl, read and write of the nodes to handlers that run on
// the testbed's own worker thread (umockdev 0.17 starts one per testbed); delayed replies are
// timed on a GLib main context served by a thread this object owns. Handlers never block. All
// public member functions are thread-safe and may be called from any thread, also while the
// program under test is inside a hidapi call on another thread; hidapi calls on the thread that
// created the FakeDongles are fine too, since no handler needs that thread. Other processes run
// under umockdev-wrapper with this process's UMOCKDEV_DIR see and use the same devices.
//
// LIFETIME: devices exist from the constructor until the destructor (or Remove()). Nothing of
// the program under test may still have a node open when the FakeDongles is destroyed.
//
// FAILURES: a testbed that cannot be built (bad index, umockdev refusing a device record) is a
// broken test set-up; the constructor then throws std::runtime_error.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::fake {

inline constexpr std::uint16_t kDongleVendorId = 0x04D8;
inline constexpr std::uint16_t kDongleProductId = 0xFB56;
inline constexpr std::size_t kReportSize = 65;  // report ID byte + 64 bytes of report

enum class DongleBehaviour {
  Answers,       // one reply per written report
  NeverAnswers,  // takes writes, never replies
  RefusesOpen,   // open() fails with EACCES
};

// One device of the testbed. The defaults describe a receiver dongle that answers with
// result 1.
struct FakeHidDevice {
  std::uint16_t vendorId = kDongleVendorId;
  std::uint16_t productId = kDongleProductId;
  DongleBehaviour behaviour = DongleBehaviour::Answers;
  std::uint8_t result = 1;                      // byte 2 of the 65-byte default reply
  std::string name = "Velmora Fake Receiver";   // HID_NAME
  std::string serial;                           // HID_UNIQ; empty: "FAKE<index>"
  // Time between a write and its reply becoming readable (a real dongle takes a few ms).
  std::chrono::milliseconds replyDelay{0};
  // Time a write takes before it returns (a wedged dongle takes seconds).
  std::chrono::milliseconds writeDelay{0};
};

// A dongle with the receiver's ids (answers with `result`).
FakeHidDevice Dongle(std::uint8_t result = 1, DongleBehaviour behaviour = DongleBehaviour::Answers);
// Another HID device (a keyboard, say) with other ids; it answers like a dongle would, so a
// program that wrongly opens it is seen doing so.
FakeHidDevice Decoy(std::uint16_t vendorId = 0x046D, std::uint16_t productId = 0xC52B);

// One report the program wrote to a device, as written (normally 65 bytes, report ID first).
struct RecordedReport {
  std::vector<std::uint8_t> bytes;
  std::chrono::steady_clock::time_point when;  // when the write reached the device
};

// Called on the handler thread after each report has been recorded; must not block and must not
// call back into the FakeDongles that called it.
using ReportListener = std::function<void(std::size_t deviceIndex, const RecordedReport& report)>;

class FakeDongles {
 public:
  explicit FakeDongles(std::vector<FakeHidDevice> devices);
  ~FakeDongles();
  FakeDongles(const FakeDongles&) = delete;
  FakeDongles& operator=(const FakeDongles&) = delete;

  // True when this process runs with umockdev's preload library (under umockdev-wrapper).
  static bool UnderUmockdev();

  std::size_t Count() const;
  // "/dev/hidraw<index>", the path hidapi reports for device `index`.
  std::string DevicePath(std::size_t index) const;

  // Everything written to device `index` so far, oldest first.
  std::vector<RecordedReport> Reports(std::size_t index) const;
  std::size_t ReportCount(std::size_t index) const;
  // Waits until device `index` has received at least `count` reports in total; false on timeout.
  bool WaitForReports(std::size_t index, std::size_t count, std::chrono::milliseconds timeout) const;
  // Forgets the reports recorded so far (the counts start again from 0).
  void ClearReports(std::size_t index);

  // How often device `index` has been opened successfully, by any process. Counted when umockdev
  // connects the opener to the handler, which may lag open() itself by a moment (it has always
  // happened by the time the opener's first write or ioctl returns).
  std::size_t OpenCount(std::size_t index) const;
  // How many descriptors of *this* process have device `index` open right now (close() shows at
  // once). Always 0 for a RefusesOpen device.
  std::size_t OpenHandles(std::size_t index) const;

  // Changes what device `index` does from the next write (or open) on. Switching to or from
  // RefusesOpen rebuilds the node: the device is unplugged and plugged in again (with uevents).
  void SetBehaviour(std::size_t index, DongleBehaviour behaviour);
  void SetResult(std::size_t index, std::uint8_t result);
  // Replaces the default reply with all 65 bytes of `reply` (byte 0, the report ID, is not sent).
  void SetReply(std::size_t index, const std::vector<std::uint8_t>& reply);
  void SetReplyDelay(std::size_t index, std::chrono::milliseconds delay);
  void SetWriteDelay(std::size_t index, std::chrono::milliseconds delay);

  // From the next write on, writes to device `index` are recorded but do not return until
  // ReleaseWrites(index), which lets those held return in the order they came and the later
  // ones pass. HeldWrites() is how many are waiting.
  void HoldWrites(std::size_t index);
  void ReleaseWrites(std::size_t index);
  std::size_t HeldWrites(std::size_t index) const;

  // Unplugs device `index` (sends a "remove" uevent; the node and sysfs entries disappear) and
  // plugs it in again (an "add" uevent; same path, same settings, recorded reports kept).
  void Remove(std::size_t index);
  void Add(std::size_t index);
  bool Present(std::size_t index) const;

  void SetReportListener(ReportListener listener);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace velmora::fake
