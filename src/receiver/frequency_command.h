// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// One exchange with the receiver (Exchange): find and open the dongle, send the set-frequency
// report, read the reply, close it. The worker (receiver/receiver_worker.h) and TuneReceiver
// (receiver/receiver.h) both run it; HIDOpen and HIDSetFreq are its first and second step on
// their own.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "receiver/device_access_notice.h"
#include "receiver/hid_transport.h"
#include "receiver/tuning_report.h"

namespace velmora {

inline constexpr std::uint16_t kDongleVendorId = 0x04D8;
inline constexpr std::uint16_t kDongleProductId = 0xFB56;

// Compared, lower-cased, as a substring of each device's lower-cased hardware ID.
inline constexpr const char* kDongleMatchKey = "Vid_04d8&Pid_fb56";

// The set-frequency report and its reply are 65 bytes each, report ID 0 first.
inline constexpr std::size_t kReportLength = 65;
inline constexpr std::uint8_t kSetFrequencyCommand = 0x64;
using HidReport = std::array<std::uint8_t, kReportLength>;

// True when `hardwareId` contains the dongle's match key, ignoring letter case.
bool IsDongleHardwareId(const std::string& hardwareId);

// Longest wait for the dongle's reply, in ms. A dongle answers within a few ms; one tuning must
// fit well inside one 100 ms audio block.
inline constexpr int kReplyTimeoutMs = 50;

// The report that sets `frequencyKHz`: 0x00 (report ID), 0x64, then the frequency's low 24 bits
// least significant byte first; bytes 5..64 are 0. Only 0..16777215 kHz are carried exactly
// (-1 would go out as FF FF FF, 16777216 as 00 00 00), so the search never hands over a
// frequency outside that range (search/search_view.h).
HidReport SetFrequencyReport(std::int32_t frequencyKHz);

// The result byte of a reply of which `bytesRead` bytes are in `data`. The result is byte 2 of
// the 65-byte reply counted with its report ID. hidapi delivers a reply of a device without
// report IDs as its 64 bytes without the ID, so:
//   bytesRead == 65        the ID came first: data[2];
//   2 <= bytesRead <= 64   no ID byte: data[1];
//   otherwise (no reply, timeout, error, too short): 0.
std::uint8_t ReplyResult(const std::uint8_t* data, int bytesRead);

// Finds the first present HID device whose hardware ID matches, in enumeration order, and
// opens it. Returns 1 and stores the handle in `device` on success (the caller then owns it
// and must Close() it). Returns 0 when no device matches or when opening the first match fails;
// no later device is tried. A failed open stores kNoHidHandle in `device`; when no device
// matches, `device` keeps the caller's value. An open refused for lack of permission is told
// to `notice` (see receiver/device_access_notice.h).
int HIDOpen(HidTransport& transport, HidHandle& device,
            DeviceAccessNotice& notice = ProcessDeviceAccessNotice());

// Writes the set-frequency report for `frequencyKHz` to the open `device`, waits at most
// `replyTimeoutMs` for one reply and returns its result byte (ReplyResult; 0 when none came or
// the write failed). SendFrequency without the outcome.
std::uint8_t HIDSetFreq(HidTransport& transport, HidHandle device, std::int32_t frequencyKHz,
                        int replyTimeoutMs);

// HIDOpen that says why it failed: returns true with the open handle in `device` (the caller
// owns it), or false with `failure` set to NoReceiver (nothing matches; `device` keeps the
// caller's value), NoPermission or CouldNotOpen (`device` is kNoHidHandle).
bool OpenDongle(HidTransport& transport, HidHandle& device, TuningOutcome& failure,
                DeviceAccessNotice& notice = ProcessDeviceAccessNotice());

// HIDSetFreq that says what happened: writes the report, stores in `writeReturned` when the
// write returned, then waits at most `replyTimeoutMs` for one reply and stores its result byte
// in `result` (0 when none came). Returns WriteFailed when the write failed (no reply is waited
// for then), NoReply when nothing came in time, Tuned when a reply came, whatever its result
// byte. When `callOff` is set once the write has returned, no reply is waited for (NoReply).
TuningOutcome SendFrequency(HidTransport& transport, HidHandle device, std::int32_t frequencyKHz,
                            int replyTimeoutMs, ReceiverClock::time_point& writeReturned,
                            std::uint8_t& result, const std::atomic<bool>* callOff = nullptr);

// What one exchange is for.
struct ExchangeRequest {
  bool look = false;  // find and open the receiver, close it again; write nothing
  std::uint64_t request = 0;  // copied into the report
  std::int32_t frequencyKHz = 0;  // for a tuning
};

// The one exchange with the receiver: enumerate, open the first dongle (OpenDongle), write the
// set-frequency report and wait at most kReplyTimeoutMs for the reply (SendFrequency; a look
// writes nothing), close. No handle outlives the call. Returns what became of it; a look's
// outcome is Found when the dongle could be opened.
//
// `callOff`, when given, is read between the steps (after the enumeration, after the open,
// after the write): once it is set the exchange goes no further, closes what it opened and
// returns nullopt. A write already under way is not interrupted.
std::optional<TuningReport> Exchange(HidTransport& transport, const ExchangeRequest& what,
                                     const std::atomic<bool>* callOff = nullptr,
                                     DeviceAccessNotice& notice = ProcessDeviceAccessNotice());

}  // namespace velmora
