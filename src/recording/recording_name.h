// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a hit's recording is called and what its tags say.

#include <cstdint>
#include <string>

#include "hits/hit.h"

namespace velmora {

enum class RecordingFormat { Flac, Wav };

// "flac" or "wav": the file name's extension. "wav" (any case) is Wav, anything else Flac.
const char* RecordingExtension(RecordingFormat format) noexcept;
RecordingFormat RecordingFormatFromText(const std::string& text) noexcept;

// A channel name (UTF-8) as a part of a file name: white space and characters that file
// systems or shells trip over (/ \ : * ? " < > | and control characters) become "_", runs of
// "_" one, no "_" or "." at either end (so no hidden file, no ".."), at most 64 bytes, cut at
// a character's boundary. Empty when nothing is left.
std::string SafeFileNamePart(const std::string& channelName);

// The day's folder of a hit that began at `began`, in its local time: "2026-12-18".
std::string RecordingDayFolder(const LocalTimestamp& began);

// The file name without extension: "201503_146520kHz" or "201503_146520kHz_Tower_1" (local
// time of the hit's start, the channel name made safe; left out when empty).
std::string RecordingBaseName(const LocalTimestamp& began, std::int32_t frequencyKHz,
                              const std::string& channelName);

// What the file's notes say about its audio.
struct RecordingNotes {
  bool cut = false;               // the writer fell behind the ring: the file ends early
  bool preRollTrimmed = false;    // the pre-roll stops at the held frequency's own audio
  bool goingBackLeftOut = false;  // audio heard while the search went back is not in it
  bool operator==(const RecordingNotes&) const = default;
};

struct RecordingTags {
  std::string title;    // "146520 kHz" or "146520 kHz Tower 1"
  std::string date;     // "2026-12-18T20:15:03+01:00"
  std::string comment;  // the notes, "" when there are none

  bool operator==(const RecordingTags&) const = default;
};

// The tags of a hit's file; the channel name is used as given.
RecordingTags MakeRecordingTags(const LocalTimestamp& began, std::int32_t frequencyKHz,
                                const std::string& channelName, const RecordingNotes& notes);

}  // namespace velmora
