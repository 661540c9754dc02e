// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The steps of one tuning: find and open the dongle, send the set-frequency report and read
// the reply. TuneReceiver (receiver/receiver.h) strings them together; they are separate so
// each can be checked on its own.

#include <array>
#include <cstddef>
#include <cstdint>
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

// The report that sets `frequencyKHz`: 0x00 (report ID), 0x64, then the frequency's low 24 bits
// least significant byte first; bytes 5..64 are 0. Any value is accepted: only its low 24 bits
// are sent (-1 goes out as FF FF FF, 16777216 as 00 00 00).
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

// Writes the set-frequency report for `frequencyKHz` to the open `device` (the outcome of the
// write is not examined), waits at most `replyTimeoutMs` for one reply and returns its result
// byte (ReplyResult; 0 when none came).
std::uint8_t HIDSetFreq(HidTransport& transport, HidHandle device, std::int32_t frequencyKHz,
                        int replyTimeoutMs);

// HIDOpen that says why it failed: returns true with the open handle in `device` (the caller
// owns it), or false with `failure` set to NoReceiver (nothing matches; `device` keeps the
// caller's value), NoPermission or CouldNotOpen (`device` is kNoHidHandle).
bool OpenDongle(HidTransport& transport, HidHandle& device, TuningOutcome& failure,
                DeviceAccessNotice& notice = ProcessDeviceAccessNotice());

// HIDSetFreq that says what happened: writes the report, stores in `writeReturned` when the
// write returned, then waits at most `replyTimeoutMs` for one reply. Returns WriteFailed when
// the write failed (no reply is waited for then), NoReply when nothing came in time, Tuned when
// a reply came, whatever its result byte.
TuningOutcome SendFrequency(HidTransport& transport, HidHandle device, std::int32_t frequencyKHz,
                            int replyTimeoutMs, ReceiverClock::time_point& writeReturned);

}  // namespace velmora
