// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search options in the settings file's own section "Options", beside the four fields:
//   HoldLevel=1024  HangTimeMs=0  LongestHoldS=0  SkippedFrequencies=433010,433050
//   ReceiverDelayMs=0  RemoteControl=0  StepTimeMs=100
// and how hits are recorded: RecordDir=PATH (empty: not recorded, the default),
//   RecordFormat=flac|wav  RecordPreRollMs=300 (0..2000)  RecordMinMs=1000 (0..60000)
// (any format but "wav", in any case, is flac); and what the search goes through: SearchIn=range (Start, End, Step) or list, with the list's
// file in ChannelList=PATH (a list without a file is searched as the range). Anything but
// "list" is the range. Listening through the computer: Listen=off, holds or always (anything
// else is off) and ListenTo=, an output's name (empty: the sound server's default). How often
// a list's priority channel is looked in on: PriorityEveryS=2 (0..60 s, 0 never).
// Every number is plain decimal text a user can edit. A value that is missing, not a plain
// decimal number, or out of its range gives that option's default (StepTimeMs is 100 unless it
// is 50 or 25); the list is either a quoted
// text or bare commas (which the settings file reads as a list), spaces around the numbers and
// empty items are allowed, and a list with anything else in it gives the empty list; of a list
// of more than 1000 frequencies the first 1000 are kept, and the store's reporter says so in one
// line. "Data" is never touched.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "search/search_options.h"

namespace velmora {

class SettingsStore;

inline constexpr char kOptionsSection[] = "Options";

// What the search goes through: the range, or the channel list in the file at `path`.
struct ChannelListChoice {
  bool searchList = false;
  QString path;  // kept while the range is searched, so the list's names still show
  bool operator==(const ChannelListChoice&) const = default;
};

ChannelListChoice ReadChannelListChoice(SettingsStore& store);

// How each hit's audio is recorded; the recordings themselves know nothing of the settings.
inline constexpr std::int32_t kRecordPreRollDefaultMs = 300;
inline constexpr std::int32_t kRecordPreRollMaxMs = 2000;
inline constexpr std::int32_t kRecordMinDefaultMs = 1000;
inline constexpr std::int32_t kRecordMinMaxMs = 60000;
struct RecordOptions {
  QString dir;  // empty: hits are not recorded
  bool wav = false;  // FLAC unless WAV
  std::int32_t preRollMs = kRecordPreRollDefaultMs;
  std::int32_t minMs = kRecordMinDefaultMs;
  bool operator==(const RecordOptions&) const = default;
};

RecordOptions ReadRecordOptions(SettingsStore& store);
bool WriteRecordOptions(SettingsStore& store, const RecordOptions& options);
bool WriteChannelListChoice(SettingsStore& store, const ChannelListChoice& choice);

// When the recorded input is heard through the computer, and where.
struct ListenChoice {
  enum class When { kOff, kHolds, kAlways };
  When when = When::kOff;
  QString output;  // the sound server's name of an output; empty: its default output
  bool operator==(const ListenChoice&) const = default;
};

ListenChoice ReadListenChoice(SettingsStore& store);
bool WriteListenChoice(SettingsStore& store, const ListenChoice& choice);

// How often a running search looks in on the channel list's priority channel:
// PriorityEveryS=2 (seconds, 0..60; 0 never), read with the same checks as the numbers above.
// Only the file sets it: nothing writes it.
std::int32_t ReadPriorityEveryS(SettingsStore& store);

// The options the store holds, each falling back to its default.
// A file that fails the store's checks gives all the defaults (the store says why).
SearchOptions ReadSearchOptions(SettingsStore& store);

// Writes all the options and flushes them to the medium; false when the store could not (it
// has said why).
bool WriteSearchOptions(SettingsStore& store, const SearchOptions& options);

// "433010,433050" -> {433010, 433050}; spaces around the numbers, empty items and an empty
// text are fine. Duplicates are kept once, in the order first given, and only the first
// kMaxSkippedFrequencies of them; `given` (when asked for) is set to how many different ones
// the text holds. Nothing when any item is not a decimal number in the 32-bit range.
std::optional<std::vector<std::int32_t>> ParseFrequencyList(const QString& text, std::size_t* given = nullptr);

// The line that says a list of `given` frequencies was cut to its first kMaxSkippedFrequencies.
QString SkippedListCutText(std::size_t given);
// The list as the file and the options window show it: "433010,433050".
QString FormatFrequencyList(const std::vector<std::int32_t>& frequencies);

}  // namespace velmora
