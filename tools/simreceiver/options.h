// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The simulated receiver's command line:
//
//   simreceiver [options] -- PROGRAM [ARGS...]
//     --scenario NAME|FILE  what is on the air: a built-in name or a scenario file (default quiet)
//     --sink NAME           PulseAudio sink to play into (default: the server's default sink)
//     --server ADDRESS      PulseAudio server to play into (default: the one PULSE_SERVER names,
//                           which PROGRAM records from too)
//     --log FILE            one line per report written to any fake device (default: none)
//     --dongles N           receiver dongles, 0..8 (default 1); only dongle 0 drives the audio
//     --decoy               another HID device (other ids), listed before the dongles
//     --never-answers I     dongle I takes reports but never replies (repeatable)
//     --refuses-open I      dongle I cannot be opened (repeatable)
//     --reply-delay MS      each dongle replies MS milliseconds after a report (default 2)
//     --write-delay MS      each write to a dongle returns only MS milliseconds later (0..60000,
//                           default 0): a wedged dongle
//     --audio-delay MS      the receiver's audio follows a tuning only MS milliseconds later
//                           (0..2000, default 0): a late receiver or a slow sound path
//     --remove-at SECONDS   unplug dongle 0 at that time (repeatable); SIGUSR1 does it at once
//     --replug-at SECONDS   plug dongle 0 back in (repeatable); SIGUSR2 does it at once
//     --preload LIB         also preload LIB into PROGRAM, after umockdev's preload library
//     --help
// Times count from the simulated receiver's start, as in the scenario and the log.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace simreceiver {

struct Options {
  std::string scenario = "quiet";
  std::string sink;
  std::string server;  // empty: the environment's
  std::string logPath;
  int dongles = 1;
  bool decoy = false;
  std::vector<int> neverAnswers;
  std::vector<int> refusesOpen;
  std::chrono::milliseconds replyDelay{2};
  std::chrono::milliseconds writeDelay{0};
  std::chrono::milliseconds audioDelay{0};
  std::vector<std::chrono::milliseconds> removeAt;
  std::vector<std::chrono::milliseconds> replugAt;
  std::vector<std::string> preload;
  std::vector<std::string> program;  // PROGRAM and its arguments
  bool help = false;
};

struct OptionsParseResult {
  std::optional<Options> options;  // empty on error
  std::string error;
};

OptionsParseResult ParseOptions(const std::vector<std::string>& arguments);  // without argv[0]

std::string UsageText();

}  // namespace simreceiver
