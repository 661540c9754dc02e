// SPDX-License-Identifier: GPL-3.0-or-later

#include "receiver/frequency_command.h"

#include <algorithm>
#include <cctype>

namespace velmora {

namespace {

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
  report[2] = static_cast<std::uint8_t>(bits & 0xFFu);
  report[3] = static_cast<std::uint8_t>((bits >> 8) & 0xFFu);
  report[4] = static_cast<std::uint8_t>((bits >> 16) & 0xFFu);
  return report;
}

std::uint8_t ReplyResult(const std::uint8_t* data, int bytesRead) {
  if (data == nullptr || bytesRead < 2) return 0;
  if (bytesRead == static_cast<int>(kReportLength)) return data[2];
  if (bytesRead < static_cast<int>(kReportLength)) return data[1];
  return 0;
}

bool OpenDongle(HidTransport& transport, HidHandle& device, TuningOutcome& failure,
                DeviceAccessNotice& notice) {
  for (const HidDeviceEntry& entry : transport.Enumerate()) {
    if (!IsDongleHardwareId(entry.hardwareId)) continue;
    device = transport.Open(entry.path);
    if (device == kNoHidHandle) {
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

int HIDOpen(HidTransport& transport, HidHandle& device, DeviceAccessNotice& notice) {
  TuningOutcome failure{};
  return OpenDongle(transport, device, failure, notice) ? 1 : 0;
}

std::uint8_t HIDSetFreq(HidTransport& transport, HidHandle device, std::int32_t frequencyKHz,
                        int replyTimeoutMs) {
  const HidReport report = SetFrequencyReport(frequencyKHz);
  transport.Write(device, report.data(), report.size());
  HidReport reply{};
  const int bytesRead = transport.Read(device, reply.data(), reply.size(), replyTimeoutMs);
  return ReplyResult(reply.data(), bytesRead);
}

TuningOutcome SendFrequency(HidTransport& transport, HidHandle device, std::int32_t frequencyKHz,
                            int replyTimeoutMs, ReceiverClock::time_point& writeReturned) {
  const HidReport report = SetFrequencyReport(frequencyKHz);
  const int written = transport.Write(device, report.data(), report.size());
  writeReturned = ReceiverClock::now();
  if (written < 0) return TuningOutcome::WriteFailed;
  HidReport reply{};
  const int bytesRead = transport.Read(device, reply.data(), reply.size(), replyTimeoutMs);
  return bytesRead > 0 ? TuningOutcome::Tuned : TuningOutcome::NoReply;
}

const char* TuningOutcomeName(TuningOutcome outcome) noexcept {
  switch (outcome) {
    case TuningOutcome::Tuned: return "tuned";
    case TuningOutcome::NoReceiver: return "no receiver";
    case TuningOutcome::NoPermission: return "no permission";
    case TuningOutcome::CouldNotOpen: return "could not open";
    case TuningOutcome::WriteFailed: return "write failed";
    case TuningOutcome::NoReply: return "no reply";
    case TuningOutcome::Found: return "found";
  }
  return "?";
}

}  // namespace velmora
