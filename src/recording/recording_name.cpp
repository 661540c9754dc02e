// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recording_name.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace velmora {

namespace {

// Turns the start time, frequency and channel name of a hit into a day folder, a base file name
// and a set of tags. Folder, name and tags all split the timestamp with LocalCivilTime, so they
// agree on the local date and clock. The channel name passes through SafeFileNamePart only on its
// way into the file name; the title tag takes it unchanged. Nothing is kept between calls, so they
// may come in any order.
constexpr std::size_t kMaxNameBytes = 64;

struct CivilTime {
  int year, month, day, hour, minute, second;
};

CivilTime LocalCivilTime(const LocalTimestamp& time) {
  using namespace std::chrono;
  // The offset is added first and the sum then read as if it were UTC, so no time zone database is
  // needed: 0 ms with an offset of 3600 s gives 01:00:00 on 1970-01-01.
  const sys_time<milliseconds> local{milliseconds{time.msSinceEpoch} + seconds{time.utcOffsetSeconds}};
  // Rounds down, not toward zero, so the time of day stays non-negative before 1970: -1 ms falls
  // on 1969-12-31 at 23:59:59.
  const sys_days day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> clock{local - day};
  return CivilTime{static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                   static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(clock.hours().count()),
                   static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count())};
}

// Bytes from 0x80 up pass, which keeps UTF-8 sequences whole; as a signed char they would be
// negative and count as control characters.
bool Unsafe(unsigned char c) {
  switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
    case ' ':
      return true;
    default:
      return c < 0x20 || c == 0x7f;
  }
}

}  // namespace

const char* RecordingExtension(RecordingFormat format) noexcept {
  return format == RecordingFormat::Wav ? "wav" : "flac";
}

RecordingFormat RecordingFormatFromText(const std::string& text) noexcept {
  if (text.size() == 3 && (text[0] | 0x20) == 'w' && (text[1] | 0x20) == 'a' && (text[2] | 0x20) == 'v')
    return RecordingFormat::Wav;
  return RecordingFormat::Flac;
}

std::string SafeFileNamePart(const std::string& channelName) {
  std::string safe;
  for (const char ch : channelName) {
    const auto c = static_cast<unsigned char>(ch);
    const char out = Unsafe(c) ? '_' : ch;
    // Underscores already in the name merge with replaced characters too: "A / B" becomes "A_B".
    if (out == '_' && !safe.empty() && safe.back() == '_') continue;
    safe += out;
  }
  const auto trimmable = [](char c) { return c == '_' || c == '.'; };
  std::size_t first = 0;
  while (first < safe.size() && trimmable(safe[first])) ++first;
  // The front is trimmed before the length is measured, the back after the cut, which may itself
  // expose a "_" or ".".
  safe.erase(0, first);
  if (safe.size() > kMaxNameBytes) {
    // safe[cut] is the first byte dropped; if a three-byte character occupies bytes 62 to 64, cut
    // steps back to 62.
    std::size_t cut = kMaxNameBytes;
    // Never inside a character: back to the start of the one the cut falls in.
    while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
    safe.resize(cut);
  }
  while (!safe.empty() && trimmable(safe.back())) safe.pop_back();
  return safe;
}

std::string RecordingDayFolder(const LocalTimestamp& began) {
  const CivilTime t = LocalCivilTime(began);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  return text;
}

std::string RecordingBaseName(const LocalTimestamp& began, std::int32_t frequencyKHz,
                              const std::string& channelName) {
  const CivilTime t = LocalCivilTime(began);
  char text[48];
  std::snprintf(text, sizeof text, "%02d%02d%02d_%dkHz", t.hour, t.minute, t.second,
                static_cast<int>(frequencyKHz));
  std::string name = text;
  const std::string safe = SafeFileNamePart(channelName);
  if (!safe.empty()) name += "_" + safe;
  return name;
}

RecordingTags MakeRecordingTags(const LocalTimestamp& began, std::int32_t frequencyKHz,
                                const std::string& channelName, const RecordingNotes& notes) {
  RecordingTags tags;
  tags.title = std::to_string(frequencyKHz) + " kHz";
  if (!channelName.empty()) tags.title += " " + channelName;

  const CivilTime t = LocalCivilTime(began);
  // The sign is printed separately, so the division works on the magnitude: -5400 s gives 90
  // minutes, written "-01:30".
  const int offsetMinutes = std::abs(began.utcOffsetSeconds) / 60;
  char date[48];
  std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, began.utcOffsetSeconds < 0 ? '-' : '+', offsetMinutes / 60,
                offsetMinutes % 60);
  tags.date = date;

  const auto note = [&tags](const char* text) {
    if (!tags.comment.empty()) tags.comment += ", ";
    tags.comment += text;
  };
  if (notes.cut) note("cut: the recording fell behind");
  if (notes.preRollTrimmed) note("pre-roll trimmed to the channel's own audio");
  if (notes.goingBackLeftOut) note("audio heard while going back left out");
  return tags;
}

}  // namespace velmora
