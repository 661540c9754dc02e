// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the simulated receiver hears: which frequencies carry a signal, how loud, and when.
//
// Text format, one statement a line; '#' starts a comment; blank lines are ignored:
//   noise <level>                         background noise, uniform in -level..level (default 0)
//   channel <kHz> level <peak> [on <spans>] [every <time>]
//       <spans>: comma-separated "<from>-<to>" in scenario time; "<from>-" stays on from there.
//       Without "on" the channel is always on. "every" repeats the spans with that period.
//       <time>: a decimal number with the unit "s" or "ms"; a bare number counts as seconds.
// Levels are sample peaks, 0..32767. Two channels on one frequency add up (clamped).
//
// LevelAt is called on the audio path: it neither allocates nor blocks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simreceiver {

struct ActiveSpan {
  std::int64_t fromMs = 0;
  std::int64_t toMs = -1;  // -1: open-ended
};

struct Channel {
  std::int32_t frequencyKHz = 0;
  std::int32_t level = 0;
  std::vector<ActiveSpan> spans;  // empty: always on
  std::int64_t periodMs = 0;      // 0: the spans happen once

  bool ActiveAt(std::int64_t timeMs) const noexcept;
};

struct Scenario {
  std::int32_t noiseLevel = 0;
  std::vector<Channel> channels;

  // Peak of the tone heard when tuned to `frequencyKHz` at `timeMs`: 0 where nothing is on.
  std::int32_t LevelAt(std::int32_t frequencyKHz, std::int64_t timeMs) const noexcept;
};

struct ScenarioParseResult {
  std::optional<Scenario> scenario;  // empty on error
  std::string error;                 // "line N: ..." on error
};

ScenarioParseResult ParseScenario(std::string_view text);

// The text of a built-in scenario ("quiet", "one-channel", "demo"), or empty for another name.
std::optional<std::string_view> BuiltinScenarioText(std::string_view name);

// Names of the built-in scenarios, for the usage text.
std::string BuiltinScenarioNames();

}  // namespace simreceiver
