// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/command_line.h"

#include <cstddef>
#include <iostream>
#include <sstream>

#include <QString>

#include "build_info.h"
#include "remote/rigctl_server.h"
#include "window/dialog_template.h"

namespace velmora {

namespace {

// Turns the program's arguments into its settings, and answers --help, --version and --list-inputs
// without a window. There is no shared parse result: each finder scans the argument list again
// from index 1, past the program's path, stepping over arguments that are another option's value.
// ParseProgramOptions gathers the finders' results into one ProgramOptions. The finders report a
// malformed option only as an absent one; its message comes from CommandLineError or
// RemoteControlOptionError, which a caller has to ask separately. An option that takes its value
// from the next argument therefore has to be known to the other scans too.
constexpr std::string_view kHitsOption = "--hits";
constexpr std::string_view kHitsPrefix = "--hits=";
constexpr std::string_view kRigctlOption = "--rigctl";
constexpr std::string_view kRigctlPortPrefix = "--rigctl=";
constexpr std::string_view kRigctlListenOption = "--rigctl-listen";
constexpr std::string_view kRigctlListenPrefix = "--rigctl-listen=";

// The last test is a prefix test, so it covers "--rigctl-listen", "--rigctl-listen=ADDR" and
// misspellings such as "--rigctl-listenADDR". InputChoiceArguments drops whatever matches here.
bool IsRigctlOption(std::string_view argument) {
  return argument == kRigctlOption || argument.starts_with(kRigctlPortPrefix) ||
         argument.starts_with(kRigctlListenOption);
}

// Result of one scan for the remote control options. At most one of the two is set: `choice` when
// a well-formed option was given, `error` when one was malformed, neither when there was none.
struct RemoteControlArguments {
  std::optional<ProgramOptions::RemoteControl> choice;
  std::optional<std::string> error;
};

// Declared here and defined in the second unnamed namespace below; within one source file both are
// the same namespace.
RemoteControlArguments ReadRemoteControlArguments(const std::vector<std::string>& arguments);
constexpr std::string_view kListenOption = "--listen";
constexpr std::string_view kChannelsOption = "--channels";
constexpr std::string_view kChannelsWithFile = "--channels=";

// How many arguments from `arguments[i]` on name the channel list: 2 for "--channels FILE",
// 1 for "--channels=FILE", 0 when it is not the option.
std::size_t ChannelsOptionLength(const std::vector<std::string>& arguments, std::size_t i) {
  const std::string& argument = arguments[i];
  // A last "--channels" with nothing after it still counts as the option, with length 1. Callers
  // must not take length 1 as proof that a name is present.
  if (argument == kChannelsOption) return i + 1 < arguments.size() ? 2 : 1;
  // The size test makes a bare "--channels=" return 0, so the scans treat it as an ordinary
  // argument.
  if (argument.size() > kChannelsWithFile.size() && argument.starts_with(kChannelsWithFile)) return 1;
  return 0;
}

// rfind with start position 0 can match only at the beginning, so this is a prefix test. A bare
// "--hits=" matches too, and callers that need a name check the length.
bool IsHitsWithValue(const std::string& argument) { return argument.rfind(kHitsPrefix, 0) == 0; }

constexpr std::string_view kRecordOption = "--record";
constexpr std::string_view kRecordWithDir = "--record=";

// How many arguments from `arguments[i]` on name the recordings' folder: 2 for "--record DIR"
// (the folder, whatever it looks like), 1 for "--record=DIR" or a "--record" with nothing
// after it, 0 when it is not the option.
std::size_t RecordOptionLength(const std::vector<std::string>& arguments, std::size_t i) {
  const std::string& argument = arguments[i];
  if (argument == kRecordOption) return i + 1 < arguments.size() ? 2 : 1;
  // Unlike "--channels=", a bare "--record=" counts as the option, which lets CommandLineError
  // complain about its empty folder.
  if (argument.starts_with(kRecordWithDir)) return 1;
  return 0;
}

// Channels or record: the options whose value must never be read as another option.
std::size_t ValueOptionLength(const std::vector<std::string>& arguments, std::size_t i) {
  if (const std::size_t length = ChannelsOptionLength(arguments, i); length > 0) return length;
  return RecordOptionLength(arguments, i);
}

}  // namespace

// The first match wins: "--version --help" gives Version. In "--hits --help" the second argument
// is a file name, so nothing is found.
std::optional<InformationalOption> FindInformationalOption(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == kHitsOption) {
      ++i;  // the file's name, whatever it looks like
      continue;
    }
    if (const std::size_t length = ValueOptionLength(arguments, i); length > 0) {
      // The loop's own ++i moves past the last argument of the option, so only length - 1 is
      // added. With "--channels a.csv" at i = 1 the length is 2, i becomes 2, and the loop goes on
      // at 3.
      i += length - 1;
      continue;
    }
    if (argument == "--help" || argument == "-h") return InformationalOption::Help;
    if (argument == "--version") return InformationalOption::Version;
    if (argument == "--list-inputs") return InformationalOption::ListInputs;
  }
  return std::nullopt;
}

// The first --hits decides, even when its name is missing or empty: "--hits= --hits=a.csv" gives
// no file.
std::optional<std::string> FindHitsFile(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == kHitsOption) {
      if (i + 1 < arguments.size() && !arguments[i + 1].empty()) return arguments[i + 1];
      return std::nullopt;
    }
    if (IsHitsWithValue(argument)) {
      // A strict comparison, because "--hits=" alone has exactly the prefix's length and names
      // nothing. "--hits=a.csv" loses its first 7 characters and leaves "a.csv".
      if (argument.size() > kHitsPrefix.size()) return argument.substr(kHitsPrefix.size());
      return std::nullopt;
    }
    if (const std::size_t length = ValueOptionLength(arguments, i); length > 0) i += length - 1;
  }
  return std::nullopt;
}

std::optional<std::string> FindChannelListFile(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == kHitsOption) {
      ++i;  // the hits file, whatever it looks like
      continue;
    }
    if (const std::size_t record = RecordOptionLength(arguments, i); record > 0) {
      i += record - 1;  // the recordings' folder, whatever it looks like
      continue;
    }
    const std::size_t length = ChannelsOptionLength(arguments, i);
    // The next argument is taken as it stands, so an empty one is returned as an empty name and
    // not as nullopt.
    if (length == 2) return arguments[i + 1];
    // Length 1 also stands for a last "--channels" without a name. That string has 10 characters
    // and the prefix 11, so substr would throw std::out_of_range on it; the comparison keeps it
    // out.
    if (length == 1 && arguments[i] != kChannelsOption) return arguments[i].substr(kChannelsWithFile.size());
  }
  return std::nullopt;
}

std::optional<std::string> FindRecordDir(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == kHitsOption) {
      ++i;  // the hits file, whatever it looks like
      continue;
    }
    if (const std::size_t channels = ChannelsOptionLength(arguments, i); channels > 0) {
      i += channels - 1;
      continue;
    }
    const std::size_t length = RecordOptionLength(arguments, i);
    std::string dir;
    if (length == 2) dir = arguments[i + 1];
    // The same guard as for the channel list: a last "--record" has 8 characters, and substr(9) on
    // it would throw. `dir` then stays empty.
    if (length == 1 && arguments[i] != kRecordOption) dir = arguments[i].substr(kRecordWithDir.size());
    // The first --record ends the scan whether or not it names a folder, and an empty folder
    // counts as none.
    if (length > 0) return dir.empty() ? std::nullopt : std::optional<std::string>(dir);
  }
  return std::nullopt;
}

// Returns the message for the first --record or --hits without a value, ready to print with its
// newline, or nullopt when there is none.
std::optional<std::string> CommandLineError(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (const std::size_t length = RecordOptionLength(arguments, i); length > 0) {
      // Length 1 for the bare option means it is the last argument. Testing that first keeps
      // arguments[i + 1] from being read past the end.
      const bool noDir = argument == kRecordOption ? length == 1 || arguments[i + 1].empty()
                                                   : argument.size() == kRecordWithDir.size();
      if (noDir) return std::string("velmora: --record needs a folder (--record DIR or --record=DIR)\n");
      i += length - 1;  // the folder, whatever it looks like
      continue;
    }
    // --record was dealt with above, so only the channel list can match here.
    if (const std::size_t length = ValueOptionLength(arguments, i); length > 0) {
      i += length - 1;  // the list's name, whatever it looks like
      continue;
    }
    // The index test has to stand before the read of arguments[i + 1]. The second half catches
    // "--hits=" with nothing after the sign.
    const bool noValue = (argument == kHitsOption && (i + 1 >= arguments.size() || arguments[i + 1].empty())) ||
                         argument == kHitsPrefix;
    if (noValue) return std::string("velmora: --hits needs a file name (--hits FILE or --hits=FILE)\n");
    if (argument == kHitsOption) ++i;  // the file's name, whatever it looks like
  }
  return std::nullopt;
}

namespace {

RemoteControlArguments ReadRemoteControlArguments(const std::vector<std::string>& arguments) {
  RemoteControlArguments result;
  // Clears the choice so that a bad option never leaves a half-read one behind. The argument is
  // echoed to the user, so it passes through TerminalSafeText first. Callers return at once, which
  // makes the first bad option the one reported.
  const auto wrong = [&result](std::string_view argument, const char* why) {
    result.choice.reset();
    result.error = "velmora: " + TerminalSafeText(argument) + ": " + why + "\n";
    return result;
  };
  // Collected apart from `result` over the whole scan, so the options add up: "--rigctl=5000
  // --rigctl-listen=::1" sets both port and address. When one is repeated the last wins, so
  // "--rigctl=5000 --rigctl" goes back to the default port.
  ProgramOptions::RemoteControl choice;
  bool asked = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == kHitsOption) {
      ++i;  // the file's name, whatever it looks like
      continue;
    }
    if (const std::size_t length = ValueOptionLength(arguments, i); length > 0) {
      i += length - 1;  // the list's file, whatever it looks like
      continue;
    }
    if (argument == kRigctlOption) {
      choice.port = kRigctlDefaultPort;
    } else if (argument.starts_with(kRigctlPortPrefix)) {
      const std::optional<quint16> port =
          ParseRigctlPort(QString::fromUtf8(argument.substr(kRigctlPortPrefix.size())));
      if (!port) return wrong(argument, "the port must be a number from 1 to 65535");
      // The form with an address only does not touch the port, which keeps the value it had.
      choice.port = *port;
    } else if (argument.starts_with(kRigctlListenPrefix)) {
      const std::string_view text = argument.substr(kRigctlListenPrefix.size());
      const std::optional<QHostAddress> address = ParseListenAddress(QString::fromUtf8(text));
      if (!address) return wrong(argument, "the address must be a numeric IPv4 or IPv6 address");
      // Stores the parsed address written out again by QHostAddress, not the text the user typed.
      choice.listenAddress = address->toString().toStdString();
    } else if (argument.starts_with(kRigctlListenOption)) {
      return wrong(argument, "the address goes after an equals sign: --rigctl-listen=ADDR");
    } else {
      // Skips `asked`, so unrelated arguments do not turn remote control on.
      continue;
    }
    asked = true;
  }
  if (asked) result.choice = choice;
  return result;
}

}  // namespace

// nullopt means either that remote control was not asked for or that an option was malformed;
// RemoteControlOptionError tells the two apart.
std::optional<ProgramOptions::RemoteControl> FindRemoteControl(const std::vector<std::string>& arguments) {
  return ReadRemoteControlArguments(arguments).choice;
}

std::optional<std::string> RemoteControlOptionError(const std::vector<std::string>& arguments) {
  return ReadRemoteControlArguments(arguments).error;
}

bool FindListen(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == kHitsOption) {
      ++i;  // the file's name, whatever it looks like
      continue;
    }
    if (const std::size_t length = ChannelsOptionLength(arguments, i); length > 0) {
      i += length - 1;
      continue;
    }
    // Compares the whole argument, so "--listen=1" does not turn listening on.
    if (arguments[i] == kListenOption) return true;
  }
  return false;
}

ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments) {
  ProgramOptions options;
  // The input choice gets the filtered list because /s0 to /s4 are looked for inside arguments,
  // where a file's path could contain one by chance.
  options.input = ChooseDevice(InputChoiceArguments(arguments));
  options.hitsFile = FindHitsFile(arguments);
  options.remoteControl = FindRemoteControl(arguments);
  options.channelList = FindChannelListFile(arguments);
  options.listen = FindListen(arguments);
  options.recordDir = FindRecordDir(arguments);
  return options;
}

// Copies the arguments without the other options and their values. From "velmora --hits
// /tmp/s0.csv /s1" it keeps "velmora" and "/s1"; left in, the path would match "/s0" and win over
// the user's "/s1". Index 0 is kept whatever it looks like, so the result still begins with the
// program's path.
std::vector<std::string> InputChoiceArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0 && arguments[i] == kHitsOption) {
      ++i;
      continue;
    }
    if (i > 0 && IsRigctlOption(arguments[i])) continue;
    if (const std::size_t length = i > 0 ? ValueOptionLength(arguments, i) : 0; length > 0) {
      i += length - 1;
      continue;
    }
    if (i > 0 && IsHitsWithValue(arguments[i])) continue;
    kept.push_back(arguments[i]);
  }
  return kept;
}

// The label before the address is the text of the About box's web line, so a change there shows up
// here too.
std::string VersionText() {
  return std::string("velmora ") + build::kVersion + "\n" + kAboutDialogControls[kAboutWebLine].text +
         build::kWebAddress + "\n";
}

// One fixed text: the port, the client limit, the file name pattern and the CSV columns are typed
// out, so a change to any of them in the code has to be repeated here by hand.
std::string HelpText() {
  return
      "Usage: velmora [/s0 | /s1 | /s2 | /s3 | /s4] [--hits FILE | --hits=FILE]\n"
      "               [--channels FILE] [--record DIR] [--rigctl[=PORT]]\n"
      "               [--rigctl-listen=ADDR] [--listen]\n"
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
      "  --hits FILE, --hits=FILE\n"
      "                  append every hit (one hold of the search) to FILE as a CSV\n"
      "                  line: began (ISO 8601 local time with offset), frequency_khz,\n"
      "                  peak, seconds. A new file starts with that header line. The\n"
      "                  argument after --hits is the file and nothing else. FILE is\n"
      "                  a regular file or a pipe (--hits >(cmd)); anything else is\n"
      "                  refused, saying why, and the search goes on.\n"
      "  --record DIR, --record=DIR\n"
      "                  record the audio of every hit in a file of its own, for this\n"
      "                  run: DIR/YYYY-MM-DD/HHMMSS_<kHz>kHz[_<channel>].flac, from a\n"
      "                  little before the hit to the end of its hold. Format,\n"
      "                  pre-roll and the shortest hit kept are set in the Search\n"
      "                  options window. The argument after --record is the folder\n"
      "                  and nothing else.\n"
      "\n"
      "Remote control (hamlib's rigctl protocol, as rigctld serves it):\n"
      "  --rigctl[=PORT]\n"
      "                  serve it on 127.0.0.1 and ::1, port 4532 or PORT, while the\n"
      "                  window is open, for programs such as\n"
      "                  rigctl -m 2 -r 127.0.0.1:4532: the frequency (F, f), the\n"
      "                  level (l STRENGTH), the hold level (l SQL, L SQL),\n"
      "                  searching (g VFO 0, g STOP 0) and one step (G UP, G DOWN).\n"
      "                  At most 8 clients at once. \"Remote control\" in the\n"
      "                  Search options window turns it on for every run.\n"
      "  --rigctl-listen=ADDR\n"
      "                  serve it on the numeric IPv4 or IPv6 address ADDR instead\n"
      "                  (implies --rigctl). The protocol has no authentication:\n"
      "                  anyone who can reach ADDR can tune the receiver and search.\n"
      "Searching a list of named channels:\n"
      "  --channels FILE, --channels=FILE\n"
      "                  search the channels of the list FILE (CSV:\n"
      "                  frequency_khz,name,enabled,group) instead of the range, for\n"
      "                  this run; no search starts by itself. The argument after\n"
      "                  --channels is the file and nothing else.\n"
      "\n"
      "Hearing what the search finds:\n"
      "  --listen        play the sound input to the sound server's default output\n"
      "                  (or the one ListenTo= names in the settings file) while\n"
      "                  the search holds, for this run. An output that plays back\n"
      "                  into the sound input is refused. \"Listen\" in the\n"
      "                  window's context menu does the same for every run.\n"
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

// The position in `inputs` is the number shown after /s, so the list must be passed in the order
// the choice uses, unsorted and unfiltered.
std::string SoundInputListText(const std::vector<SoundInputInfo>& inputs) {
  std::ostringstream text;
  if (inputs.empty()) {
    text << "The sound server has no sound inputs.\n";
    return text.str();
  }
  text << "Sound inputs, as /s0../s4 choose them:\n";
  const auto choosable = static_cast<std::size_t>(kChoosableInputs);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const SoundInputInfo& input = inputs[i];
    if (i < choosable) {
      text << "  /s" << i << "  ";
    } else {
      // As wide as "  /s0  ", 7 characters, so the descriptions stay in one column.
      text << "  --   ";
    }
    // Device names reach a terminal here: what they carry must not act on it.
    text << TerminalSafeText(input.description) << "  (" << TerminalSafeText(input.name);
    if (input.isDefault) text << ", default";
    if (i >= choosable) text << "; beyond /s4, cannot be chosen";
    text << ")\n";
  }
  text << "Without /s0../s4 velmora records from the default input.\n";
  return text.str();
}

std::string SoundServerUnreachableText() {
  return "velmora: the sound server cannot be reached, so there are no sound inputs to list.\n"
         "Is PulseAudio or PipeWire running for this user?\n";
}

// Returns the exit status when an informational option was handled, or nullopt when the program
// should go on to open its window. The streams are parameters, so the text can be sent elsewhere
// than to the terminal.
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
      const std::optional<std::vector<SoundInputInfo>> inputs = ListSoundInputs(kInputListTimeoutMs);
      // No list means the server could not be asked: the message goes to `err` with a status of
      // its own. An empty list is a proper answer and ends with status 0.
      if (!inputs) {
        err << SoundServerUnreachableText();
        return kSoundServerUnreachableStatus;
      }
      out << SoundInputListText(*inputs);
      return 0;
    }
  }
  // Each case above returns, so only a value without a case gets here; it is treated as no option
  // at all.
  return std::nullopt;
}

std::optional<int> HandleInformationalOptions(const std::vector<std::string>& arguments) {
  const std::optional<int> status = HandleInformationalOptions(arguments, std::cout, std::cerr);
  // Pushes the text out now, so it does not depend on how the caller ends the process. std::cerr
  // needs no flush, as it writes through after each output.
  std::cout.flush();
  return status;
}

}  // namespace velmora
