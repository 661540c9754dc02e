// SPDX-License-Identifier: GPL-3.0-or-later

#include "scenario.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace simreceiver {

namespace {

// Parses a scenario text into a noise level and a list of channels, and answers how loud a
// frequency is at a given time. ParseScenario cuts the text into lines and words and hands channel
// lines to ParseChannel, which uses the number, time and span parsers; an error text travels back
// up and gets its line number there. Built-in scenarios are plain text in the same format, so they
// go through the same parser as a file. Afterwards LevelAt and ActiveAt only read the result.
constexpr std::int32_t kMaxLevel = 32767;
constexpr std::int32_t kMaxFrequencyKHz = 0xFFFFFF;  // the dongle hears the low 24 bits only

constexpr std::string_view kQuiet =
    "# Nothing on the air: only background noise below the hold level.\n"
    "noise 300\n";

constexpr std::string_view kOneChannel =
    "# One loud channel, always on.\n"
    "noise 300\n"
    "channel 433050 level 16000\n";

constexpr std::string_view kDemo =
    "# A few channels in 433000-433200 kHz; each comes and goes, so a search holds and moves on.\n"
    "noise 300\n"
    "channel 433030 level 12000 on 0-6s every 10s\n"
    "channel 433090 level 24000 on 0-4s every 7s\n"
    "channel 433150 level 6000 on 2s-9s every 12s\n";

// The words are views into `line`, so they last only as long as the text being parsed. Counting
// '\r' as a blank lets files with CRLF line ends parse the same.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    // Trailing blanks leave j equal to i, and no empty word is added.
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// The whole word must be a number in range; trailing characters, a leading '+' or an overflow give
// no value.
std::optional<std::int32_t> ParseInt(std::string_view text, std::int32_t min, std::int32_t max) {
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
    return std::nullopt;
  return value;
}

// "2.5s", "500ms", "10" (seconds) -> milliseconds.
std::optional<std::int64_t> ParseTimeMs(std::string_view text) {
  double scale = 1000.0;
  // "ms" has to be tried before "s", since "500ms" ends in 's' too and would be left as "500m".
  if (text.size() > 2 && text.substr(text.size() - 2) == "ms") {
    scale = 1.0;
    text.remove_suffix(2);
  } else if (text.size() > 1 && text.back() == 's') {
    text.remove_suffix(1);
  }
  // Signs are refused up front because from_chars would accept the minus. The 1e15 limit below
  // keeps the rounded result well inside 64 bits.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value * scale > 1e15)
    return std::nullopt;
  return static_cast<std::int64_t>(std::llround(value * scale));
}

// Reads "0-10s,20s-" as {0, 10000} and {20000, -1}, where -1 marks a span without an end. A start
// is required, and one bad span rejects the whole list.
std::optional<std::vector<ActiveSpan>> ParseSpans(std::string_view text) {
  std::vector<ActiveSpan> spans;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    // Without this check the loop would just end and accept the comma. An empty part elsewhere
    // fails below for lack of a dash.
    if (comma != std::string_view::npos && text.empty()) return std::nullopt;  // trailing comma
    const std::size_t dash = part.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto from = ParseTimeMs(part.substr(0, dash));
    if (!from) return std::nullopt;
    ActiveSpan span{*from, -1};
    const std::string_view to = part.substr(dash + 1);
    if (!to.empty()) {
      const auto toMs = ParseTimeMs(to);
      // The end is exclusive, so an end equal to the start would be a span that is never on.
      if (!toMs || *toMs <= *from) return std::nullopt;
      span.toMs = *toMs;
    }
    spans.push_back(span);
  }
  if (spans.empty()) return std::nullopt;
  return spans;
}

// Parses the words after "channel"; returns an error text or empty on success.
std::string ParseChannel(const std::vector<std::string_view>& words, Channel& channel) {
  if (words.size() < 2) return "channel needs a frequency in kHz";
  const auto frequency = ParseInt(words[1], 0, kMaxFrequencyKHz);
  if (!frequency) return "bad frequency '" + std::string(words[1]) + "' (0..16777215 kHz)";
  channel.frequencyKHz = *frequency;
  bool haveLevel = false;
  // The rest is key and value pairs in any order; a repeated key replaces the earlier value. On an
  // error `channel` may be half filled, and the caller drops it.
  for (std::size_t i = 2; i < words.size(); i += 2) {
    const std::string_view key = words[i];
    if (i + 1 >= words.size()) return "'" + std::string(key) + "' needs a value";
    const std::string_view value = words[i + 1];
    if (key == "level") {
      const auto level = ParseInt(value, 0, kMaxLevel);
      if (!level) return "bad level '" + std::string(value) + "' (0..32767)";
      channel.level = *level;
      haveLevel = true;
    } else if (key == "on") {
      auto spans = ParseSpans(value);
      if (!spans) return "bad spans '" + std::string(value) + "' (e.g. 0-10s,20s-)";
      channel.spans = std::move(*spans);
    } else if (key == "every") {
      const auto period = ParseTimeMs(value);
      if (!period || *period <= 0) return "bad period '" + std::string(value) + "'";
      channel.periodMs = *period;
    } else {
      return "unknown word '" + std::string(key) + "'";
    }
  }
  if (!haveLevel) return "channel needs a level";
  // Checked after the loop because "every" may come before or after "on". ActiveAt reduces the
  // time to less than one period, so a span reaching past it could not play in full; an open end
  // is refused as well, while an end equal to the period is fine.
  if (channel.periodMs > 0) {
    for (const ActiveSpan& span : channel.spans) {
      if (span.toMs < 0 || span.toMs > channel.periodMs)
        return "spans must end within the period given by 'every'";
    }
  }
  return {};
}

}  // namespace

// No spans means always on. With "on 2s-9s every 12s", 15000 ms becomes 3000 and is on, while
// 21000 ms becomes 9000 and is off, because the end is exclusive.
bool Channel::ActiveAt(std::int64_t timeMs) const noexcept {
  if (spans.empty()) return true;
  if (periodMs > 0) timeMs %= periodMs;
  for (const ActiveSpan& span : spans) {
    if (timeMs >= span.fromMs && (span.toMs < 0 || timeMs < span.toMs)) return true;
  }
  return false;
}

// Only an exact frequency match counts, and channels sharing a frequency add up: two of 24000 give
// 32767, not 48000. Capping at each step also keeps the sum from overflowing. The noise level is
// not included.
std::int32_t Scenario::LevelAt(std::int32_t frequencyKHz, std::int64_t timeMs) const noexcept {
  std::int32_t level = 0;
  for (const Channel& channel : channels) {
    if (channel.frequencyKHz == frequencyKHz && channel.ActiveAt(timeMs))
      level = std::min(kMaxLevel, level + channel.level);
  }
  return level;
}

// Stops at the first bad line and returns no scenario, only the message with the line number
// counted from 1. Blank and comment lines count too, so the number matches an editor's. An empty
// text is valid and gives a scenario without channels.
ScenarioParseResult ParseScenario(std::string_view text) {
  Scenario scenario;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    ++lineNumber;
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> words = SplitWords(line);
    if (words.empty()) continue;
    std::string error;
    if (words[0] == "noise") {
      // The word count is checked first, so words[1] is read only when it exists. A later noise
      // line replaces an earlier one.
      const auto level = words.size() == 2 ? ParseInt(words[1], 0, kMaxLevel) : std::nullopt;
      if (!level) error = "noise needs one level (0..32767)";
      else scenario.noiseLevel = *level;
    } else if (words[0] == "channel") {
      Channel channel;
      error = ParseChannel(words, channel);
      if (error.empty()) scenario.channels.push_back(std::move(channel));
    } else {
      error = "unknown statement '" + std::string(words[0]) + "'";
    }
    if (!error.empty()) return {std::nullopt, "line " + std::to_string(lineNumber) + ": " + error};
  }
  return {std::move(scenario), {}};
}

// The match is exact and case-sensitive. LoadScenario asks here before it tries a file, so a file
// named "quiet" needs a path such as "./quiet".
std::optional<std::string_view> BuiltinScenarioText(std::string_view name) {
  if (name == "quiet") return kQuiet;
  if (name == "one-channel") return kOneChannel;
  if (name == "demo") return kDemo;
  return std::nullopt;
}

// Kept by hand in step with BuiltinScenarioText; it appears in the error for an unknown scenario.
std::string BuiltinScenarioNames() { return "quiet, one-channel, demo"; }

}  // namespace simreceiver
