// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/command_line.h"

#include <cstddef>
#include <iostream>
#include <sstream>

#include "ui/build_info.h"

namespace velmora {

namespace {

// Only five inputs can be chosen on the command line: "/s0".."/s4".
constexpr std::size_t kChoosableInputs = 5;

// Three functions below compare against this text and must agree that the argument after it is a
// file name: the search for informational options, the lookup of the file and the filter for the
// input choice.
constexpr char kHitsOption[] = "--hits";

}  // namespace

// Scans from index 1, past the program path, and compares whole arguments, so the first match
// wins: "--version --help" gives Version.
std::optional<InformationalOption> FindInformationalOption(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == kHitsOption) {
      // Together with the loop's own step this passes over two arguments, so "--hits --help" names
      // a file called "--help" and shows no help. When --hits comes last, the index just runs past
      // the end and the loop stops.
      ++i;  // the file's name, whatever it looks like
      continue;
    }
    if (argument == "--help" || argument == "-h") return InformationalOption::Help;
    if (argument == "--version") return InformationalOption::Version;
    if (argument == "--list-inputs") return InformationalOption::ListInputs;
  }
  return std::nullopt;
}

// The first --hits wins, and a later one is not looked at. A --hits with nothing after it gives no
// file.
std::optional<std::string> FindHitsFile(const std::vector<std::string>& arguments) {
  // Written as i + 1 < size() because size() - 1 would wrap around to a huge value for an empty
  // vector.
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == kHitsOption) return arguments[i + 1];
  }
  return std::nullopt;
}

// Drops each --hits together with its file name, since the /s0../s4 texts are looked for inside
// arguments too. From "velmora --hits /tmp/s1.csv /s2" it keeps "velmora /s2"; otherwise the "/s1"
// within the path would count as a choice.
std::vector<std::string> InputChoiceArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // Index 0 is kept whatever it says, so the result still has the program path first, like argv.
    if (i > 0 && arguments[i] == kHitsOption) {
      ++i;
      continue;
    }
    kept.push_back(arguments[i]);
  }
  return kept;
}

std::string VersionText() { return std::string("velmora ") + build::kVersion + "\n"; }

// The range /s0 to /s4 is spelled out by hand here and in the list texts below, so it has to
// change together with kChoosableInputs.
std::string HelpText() {
  return
      "Usage: velmora [/s0 | /s1 | /s2 | /s3 | /s4] [--hits FILE]\n"
      "       velmora --help | --version | --list-inputs\n"
      "\n"
      "Velmora finds active radio channels with a USB receiver dongle (04d8:fb56).\n"
      "It steps the receiver through a frequency range and holds wherever the\n"
      "received audio gets loud.\n"
      "\n"
      "Choosing the sound input that carries the receiver's audio:\n"
      "  /s0 ... /s4     record from sound input 0 to 4, as --list-inputs numbers\n"
      "                  them. The texts are looked for anywhere in the arguments,\n"
      "                  even inside another one (the program's own path does not\n"
      "                  count): /s0 first, then /s1 and so on; the first one found\n"
      "                  wins, wherever it stands. Without any of them the sound\n"
      "                  server's default input is used.\n"
      "\n"
      "Keeping what the search finds:\n"
      "  --hits FILE     append every hit (one hold of the search) to FILE as a CSV\n"
      "                  line: began (ISO 8601 local time with offset), frequency_khz,\n"
      "                  peak, seconds. A new file starts with that header line. The\n"
      "                  argument after --hits is the file and nothing else.\n"
      "\n"
      "Information only (each must be an argument of its own; no window opens):\n"
      "  -h, --help      show this help and exit\n"
      "  --version       show the version and exit\n"
      "  --list-inputs   list the sound inputs as /s0../s4 choose them, mark the\n"
      "                  default input, and exit\n"
      "\n"
      "Any other argument is ignored and the window opens as usual.\n"
      "\n"
      "The search fields are kept in\n"
      "  $XDG_CONFIG_HOME/Local AppWizard-Generated Applications/velmora.conf\n"
      "(~/.config when XDG_CONFIG_HOME is unset); a copy of the program under another\n"
      "name keeps its own file, named after it.\n"
      "Access to the receiver without root needs the udev rule 70-velmora.rules.\n";
}

// An input's position in `inputs` is its /s number, so the order must be left as it was delivered.
// With seven inputs, 0 to 4 get /s0 to /s4, while 5 and 6 are listed as not choosable.
std::string SoundInputListText(const std::vector<SoundInputInfo>& inputs) {
  std::ostringstream text;
  if (inputs.empty()) {
    text << "The sound server has no sound inputs.\n";
    return text.str();
  }
  text << "Sound inputs, as /s0../s4 choose them:\n";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const SoundInputInfo& input = inputs[i];
    if (i < kChoosableInputs) {
      text << "  /s" << i << "  ";
    } else {
      // As wide as "  /s0  " (seven characters), which keeps the descriptions in one column.
      text << "  --   ";
    }
    text << input.description << "  (" << input.name;
    if (input.isDefault) text << ", default";
    if (i >= kChoosableInputs) text << "; beyond /s4, cannot be chosen";
    text << ")\n";
  }
  text << "Without /s0../s4 velmora records from the default input.\n";
  return text.str();
}

std::string SoundServerUnreachableText() {
  return "velmora: the sound server cannot be reached, so there are no sound inputs to list.\n"
         "Is PulseAudio or PipeWire running for this user?\n";
}

// No value means that no informational option was given and the window should open; a value is the
// exit status. The streams are parameters, so the texts can go somewhere other than the standard
// ones.
std::optional<int> HandleInformationalOptions(const std::vector<std::string>& arguments,
                                              std::ostream& out, std::ostream& err) {
  const std::optional<InformationalOption> option = FindInformationalOption(arguments);
  if (!option) return std::nullopt;
  switch (*option) {
    case InformationalOption::Help:
      out << HelpText();
      return 0;
    case InformationalOption::Version:
      out << VersionText();
      return 0;
    case InformationalOption::ListInputs: {
      const std::optional<std::vector<SoundInputInfo>> inputs = ListSoundInputs(kListInputsTimeoutMs);
      // No value means the server was not reached, which goes to `err` with a status of its own.
      // An empty list is still an answer: it is printed to `out` and the status is 0.
      if (!inputs) {
        err << SoundServerUnreachableText();
        return kSoundServerUnreachableStatus;
      }
      out << SoundInputListText(*inputs);
      return 0;
    }
  }
  // Each case above returns, so this is reached only by a value outside the three enumerators,
  // which then counts as no option.
  return std::nullopt;
}

// Flushes std::cout before the caller acts on the status; std::cerr needs no flush, as it writes
// out after each output operation.
std::optional<int> HandleInformationalOptions(const std::vector<std::string>& arguments) {
  const std::optional<int> status = HandleInformationalOptions(arguments, std::cout, std::cerr);
  std::cout.flush();
  return status;
}

}  // namespace velmora
