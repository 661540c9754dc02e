// SPDX-License-Identifier: GPL-3.0-or-later

#include "options.h"

#include <charconv>
#include <cmath>

namespace simreceiver {

namespace {

// Turns the argument list into Options in one pass, then checks what depends on several options
// together. Values are checked for form and range as they are met, and the first error ends the
// parse with a message and no options. Checks against the number of dongles wait until the pass is
// over, so the options may come in any order before "--". What follows "--" is PROGRAM's and is
// not interpreted.
constexpr int kMaxDongles = 8;

// Accepts a plain decimal number only if it uses up the whole text: "8x", "+8", " 8" and the empty
// string all give no value, and so does a number too large for int.
std::optional<int> ParseCount(const std::string& text, int min, int max) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
    return std::nullopt;
  return value;
}

// Seconds with an optional fraction, rounded to the nearest millisecond: "2.5" gives 2500 and
// "0.0004" gives 0.
std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text) {
  double seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars also reads "inf" and "nan". A NaN would pass both range comparisons, since each is
  // false for it, so isfinite has to reject it.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
      seconds < 0 || seconds > 1e7)
    return std::nullopt;
  return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

}  // namespace

OptionsParseResult ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  std::size_t i = 0;
  // Moves i onto the value, so the loop's own ++i then steps past it. The value is taken as it
  // stands, even when it looks like an option: "--log --decoy" logs to a file named "--decoy".
  auto nextValue = [&]() -> std::optional<std::string> {
    if (i + 1 >= arguments.size()) return std::nullopt;
    return arguments[++i];
  };
  for (; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "--") {
      // Stopping here keeps PROGRAM's own options, such as its --help, from being read as ours.
      options.program.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      break;
    }
    // Returns before the final checks, so `program` may be empty in this result and the caller has
    // to look at `help` first. An error in an earlier argument still wins over the help.
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return {options, {}};
    }
    if (arg == "--decoy") {
      options.decoy = true;
      continue;
    }
    // Unknown names are turned away here, before a value is taken, which lets the last branch
    // below assume --remove-at or --replug-at. A new option with a value needs both an entry here
    // and its own branch; with the entry alone its value would be stored as a replug time.
    const bool takesValue = arg == "--scenario" || arg == "--sink" || arg == "--server" ||
                            arg == "--log" ||
                            arg == "--dongles" || arg == "--never-answers" ||
                            arg == "--refuses-open" || arg == "--reply-delay" ||
                            arg == "--write-delay" || arg == "--audio-delay" ||
                            arg == "--remove-at" || arg == "--replug-at" || arg == "--preload";
    if (!takesValue) return {std::nullopt, "unknown option '" + arg + "'"};
    const auto text = nextValue();
    if (!text) return {std::nullopt, arg + " needs a value"};
    if (arg == "--scenario") {
      options.scenario = *text;
    } else if (arg == "--sink") {
      options.sink = *text;
    } else if (arg == "--server") {
      options.server = *text;
    } else if (arg == "--log") {
      options.logPath = *text;
    } else if (arg == "--preload") {
      options.preload.push_back(*text);
    } else if (arg == "--dongles") {
      const auto n = ParseCount(*text, 0, kMaxDongles);
      if (!n) return {std::nullopt, "--dongles takes 0.." + std::to_string(kMaxDongles)};
      options.dongles = *n;
    } else if (arg == "--never-answers" || arg == "--refuses-open") {
      // Only the widest possible range is checked here (0..7), because --dongles may still follow.
      // The check against the actual count comes after the loop.
      const auto n = ParseCount(*text, 0, kMaxDongles - 1);
      if (!n) return {std::nullopt, arg + " takes a dongle index"};
      (arg == "--never-answers" ? options.neverAnswers : options.refusesOpen).push_back(*n);
    } else if (arg == "--reply-delay") {
      const auto n = ParseCount(*text, 0, 10000);
      if (!n) return {std::nullopt, "--reply-delay takes milliseconds, 0..10000"};
      options.replyDelay = std::chrono::milliseconds(*n);
    } else if (arg == "--write-delay") {
      const auto n = ParseCount(*text, 0, 60000);
      if (!n) return {std::nullopt, "--write-delay takes milliseconds, 0..60000"};
      options.writeDelay = std::chrono::milliseconds(*n);
    } else if (arg == "--audio-delay") {
      const auto n = ParseCount(*text, 0, 2000);
      if (!n) return {std::nullopt, "--audio-delay takes milliseconds, 0..2000"};
      options.audioDelay = std::chrono::milliseconds(*n);
    } else {
      // Times are stored in the order given, and a repeated option adds one more.
      const auto at = ParseSeconds(*text);
      if (!at) return {std::nullopt, arg + " takes seconds"};
      (arg == "--remove-at" ? options.removeAt : options.replugAt).push_back(*at);
    }
  }
  // Reached both without a "--" and with nothing after it.
  if (options.program.empty()) return {std::nullopt, "no program given after '--'"};
  // With --dongles 2 the indexes 0 and 1 pass and 2 is refused. Negative ones were already refused
  // by ParseCount.
  for (const int index : options.neverAnswers) {
    if (index >= options.dongles) return {std::nullopt, "--never-answers names a missing dongle"};
  }
  for (const int index : options.refusesOpen) {
    if (index >= options.dongles) return {std::nullopt, "--refuses-open names a missing dongle"};
  }
  if ((!options.removeAt.empty() || !options.replugAt.empty()) && options.dongles == 0)
    return {std::nullopt, "--remove-at and --replug-at need a dongle"};
  return {options, {}};
}

// The dongle limit, the defaults and the built-in scenario names are written out by hand here, so
// a change to kMaxDongles, to the initial values in Options or to the built-in scenarios has to be
// repeated in this text.
std::string UsageText() {
  return "usage: simreceiver [options] -- PROGRAM [ARGS...]\n"
         "Runs PROGRAM with fake receiver dongles (umockdev) whose audio follows their tuning.\n"
         "  --scenario NAME|FILE  what is on the air (built-in: quiet, one-channel, demo;\n"
         "                        default quiet); file lines: 'noise 300',\n"
         "                        'channel 433050 level 16000 [on 0-10s,20s-] [every 30s]'\n"
         "  --sink NAME           PulseAudio sink to play into (default: the default sink)\n"
         "  --server ADDRESS      PulseAudio server to play into (default: PULSE_SERVER's)\n"
         "  --log FILE            one line per report written to a fake device\n"
         "  --dongles N           receiver dongles, 0..8 (default 1); dongle 0 drives the audio\n"
         "  --decoy               another HID device with other ids, listed first\n"
         "  --never-answers I     dongle I never replies (repeatable)\n"
         "  --refuses-open I      dongle I cannot be opened (repeatable)\n"
         "  --reply-delay MS      reply delay of every dongle (default 2)\n"
         "  --write-delay MS      every write to a dongle takes MS ms to return (default 0)\n"
         "  --audio-delay MS      the audio follows a tuning MS ms late (default 0)\n"
         "  --remove-at SECONDS   unplug dongle 0 then (repeatable; SIGUSR1: now)\n"
         "  --replug-at SECONDS   plug dongle 0 back in then (repeatable; SIGUSR2: now)\n"
         "  --preload LIB         preload LIB into PROGRAM as well\n"
         "The exit status is PROGRAM's; SIGINT, SIGTERM and SIGHUP are passed on to it.\n";
}

}  // namespace simreceiver
