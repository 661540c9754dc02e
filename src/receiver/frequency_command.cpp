// SPDX-License-Identifier: GPL-3.0-or-later

#include "receiver/frequency_command.h"

#include <algorithm>
#include <cctype>

namespace velmora {

namespace {

// Runs one conversation with the dongle over a HidTransport: match the hardware ID, open, write,
// read the reply, close. Exchange drives the whole path and closes what it opened, while
// OpenDongle and SendFrequency offer its open and send steps singly, and HIDOpen and HIDSetFreq
// reduce those to a plain number. Failures travel back as TuningOutcome values. The call-off flag
// is polled only between transport calls, so a call that blocks runs to its end first.
std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  return text;
}

}  // namespace

bool IsDongleHardwareId(const std::string& hardwareId) {
  static const std::string kKey = LowerCase(kDongleMatchKey);
  return LowerCase(hardwareId).find(kKey) != std::string::npos;
}

HidReport SetFrequencyReport(std::int32_t frequencyKHz) {
  // Through unsigned so negative values wrap instead of shifting a sign bit.
  const auto bits = static_cast<std::uint32_t>(frequencyKHz);
  HidReport report{};
  report[0] = 0x00;
  report[1] = kSetFrequencyCommand;
  // For example 162550 kHz is 0x027AF6, which goes out as F6 7A 02.
  report[2] = static_cast<std::uint8_t>(bits & 0xFFu);
  report[3] = static_cast<std::uint8_t>((bits >> 8) & 0xFFu);
  report[4] = static_cast<std::uint8_t>((bits >> 16) & 0xFFu);
  return report;
}

std::uint8_t ReplyResult(const std::uint8_t* data, int bytesRead) {
  // Also catches the -1 of a failed read and the 0 of a timeout, so data[1] and data[2] below are
  // always bytes that were delivered.
  if (data == nullptr || bytesRead < 2) return 0;
  if (bytesRead == static_cast<int>(kReportLength)) return data[2];
  if (bytesRead < static_cast<int>(kReportLength)) return data[1];
  return 0;
}

namespace {

// OpenDongle on a list enumerated already.
bool OpenFirstDongle(HidTransport& transport, const std::vector<HidDeviceEntry>& devices,
                     HidHandle& device, TuningOutcome& failure, DeviceAccessNotice& notice) {
  for (const HidDeviceEntry& entry : devices) {
    if (!IsDongleHardwareId(entry.hardwareId)) continue;
    device = transport.Open(entry.path);
    if (device == kNoHidHandle) {
      // Fetched right after the failed open, because the transport keeps only its latest error;
      // the same text then decides both the notice and the outcome.
      const std::string error = transport.LastError();
      notice.OnOpenFailed(entry.path, error);
      failure = IsPermissionDenied(error) ? TuningOutcome::NoPermission : TuningOutcome::CouldNotOpen;
      return false;
    }
    return true;
  }
  failure = TuningOutcome::NoReceiver;
  return false;
}

bool CalledOff(const std::atomic<bool>* callOff) noexcept {
  return callOff != nullptr && callOff->load();
}

}  // namespace

bool OpenDongle(HidTransport& transport, HidHandle& device, TuningOutcome& failure,
                DeviceAccessNotice& notice) {
  return OpenFirstDongle(transport, transport.Enumerate(), device, failure, notice);
}

int HIDOpen(HidTransport& transport, HidHandle& device, DeviceAccessNotice& notice) {
  TuningOutcome failure{};
  return OpenDongle(transport, device, failure, notice) ? 1 : 0;
}

std::uint8_t HIDSetFreq(HidTransport& transport, HidHandle device, std::int32_t frequencyKHz,
                        int replyTimeoutMs) {
  ReceiverClock::time_point writeReturned;
  std::uint8_t result = 0;
  SendFrequency(transport, device, frequencyKHz, replyTimeoutMs, writeReturned, result);
  return result;
}

TuningOutcome SendFrequency(HidTransport& transport, HidHandle device, std::int32_t frequencyKHz,
                            int replyTimeoutMs, ReceiverClock::time_point& writeReturned,
                            std::uint8_t& result, const std::atomic<bool>* callOff) {
  result = 0;
  const HidReport report = SetFrequencyReport(frequencyKHz);
  const int written = transport.Write(device, report.data(), report.size());
  // Taken before the result is checked, so the caller gets a time for a failed write too.
  writeReturned = ReceiverClock::now();
  if (written < 0) return TuningOutcome::WriteFailed;
  if (CalledOff(callOff)) return TuningOutcome::NoReply;
  HidReport reply{};
  const int bytesRead = transport.Read(device, reply.data(), reply.size(), replyTimeoutMs);
  result = ReplyResult(reply.data(), bytesRead);
  // A reply of one byte still counts as Tuned, with result 0; a read error (-1) counts as NoReply,
  // just like a timeout.
  return bytesRead > 0 ? TuningOutcome::Tuned : TuningOutcome::NoReply;
}

std::optional<TuningReport> Exchange(HidTransport& transport, const ExchangeRequest& what,
                                     const std::atomic<bool>* callOff, DeviceAccessNotice& notice) {
  TuningReport report;
  report.look = what.look;
  report.request = what.request;
  report.frequencyKHz = what.look ? 0 : what.frequencyKHz;
  const std::vector<HidDeviceEntry> devices = transport.Enumerate();
  // No handle exists yet, so leaving here needs no Close().
  if (CalledOff(callOff)) return std::nullopt;
  HidHandle device = kNoHidHandle;
  if (!OpenFirstDongle(transport, devices, device, report.outcome, notice)) {
    // Nothing to close: a failed open leaves no handle.
    report.writeReturned = ReceiverClock::now();
    return report;
  }
  // Stays empty unless the exchange gets through without a call-off; both ways lead to the Close()
  // below.
  std::optional<TuningReport> done;
  if (!CalledOff(callOff)) {
    if (what.look) {
      report.outcome = TuningOutcome::Found;
      report.writeReturned = ReceiverClock::now();
    } else {
      report.outcome = SendFrequency(transport, device, what.frequencyKHz, kReplyTimeoutMs,
                                     report.writeReturned, report.result, callOff);
    }
    // Asked again because SendFrequency reports a call-off as NoReply, which would otherwise pass
    // for a silent dongle.
    if (!CalledOff(callOff)) done = report;
  }
  transport.Close(device);
  return done;
}

}  // namespace velmora
