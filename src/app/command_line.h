// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The program's command line: the informational options (--help, --version, --list-inputs),
// handled before any window or display is needed, "--hits FILE" or "--hits=FILE", and
// "--channels FILE". Only an argument that is exactly one of these texts counts; every other
// argument is left to the sound-input choice ("/s0".."/s4") or ignored. The argument after
// "--hits" or "--channels" is the file's name and nothing else.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "capture/device_choice.h"
#include "session/program_options.h"
#include "terminal/terminal_text.h"

namespace velmora {

enum class InformationalOption { Help, Version, ListInputs };

// The first argument after the program path that is exactly "--help", "-h", "--version" or
// "--list-inputs" (a file named after "--hits" does not count); nothing when there is none.
std::optional<InformationalOption> FindInformationalOption(const std::vector<std::string>& arguments);

// The file named by the first "--hits FILE" or "--hits=FILE", or nothing when there is none
// (or the first names no file: see CommandLineError).
std::optional<std::string> FindHitsFile(const std::vector<std::string>& arguments);

// "--rigctl" (port 4532), "--rigctl=PORT" and "--rigctl-listen=ADDR" (which starts it too): the
// remote control this run serves whatever the options window says, or nothing. Each may be
// given more than once; the last of each counts. Nothing either when a value is wrong, which
// RemoteControlOptionError says.
std::optional<ProgramOptions::RemoteControl> FindRemoteControl(const std::vector<std::string>& arguments);
// The line for stderr (ending in a line end) about the first wrong --rigctl value: a port that
// is not 1..65535, an address that is not a numeric IPv4 or IPv6 one, or --rigctl-listen with
// no "=ADDR". Nothing when all are right; otherwise the program starts nothing and ends with
// kBadOptionStatus.
std::optional<std::string> RemoteControlOptionError(const std::vector<std::string>& arguments);
inline constexpr int kBadOptionStatus = 2;

// The list named by the first "--channels FILE" or "--channels=FILE"; nothing without one
// ("--channels" as the last argument names no list).
std::optional<std::string> FindChannelListFile(const std::vector<std::string>& arguments);

// Whether "--listen" is given (a file named after --hits or --channels does not count): the
// recorded input is heard through the computer for this run.
bool FindListen(const std::vector<std::string>& arguments);

// The folder named by the first "--record DIR" or "--record=DIR": each kept hit is recorded
// there for this run. Nothing without one, or with an empty name (CommandLineError refuses it).
std::optional<std::string> FindRecordDir(const std::vector<std::string>& arguments);

// The one-line message (ending in a line end) for a "--hits" with no file name (the last
// argument, an empty one, or "--hits="). Nothing when there is none; otherwise the program
// starts nothing and ends with kBadOptionStatus.
std::optional<std::string> CommandLineError(const std::vector<std::string>& arguments);

// `arguments` without every "--hits" and "--channels" with the file after them, every
// "--hits=FILE" and "--channels=FILE", and the --rigctl options: what the sound-input choice
// looks through, so that a file such as ~/s1/hits.csv does not choose input 1.
std::vector<std::string> InputChoiceArguments(const std::vector<std::string>& arguments);

// What the rest of the program is given: the sound-input choice (from the arguments without
// "--hits" and its file), the hits file and the remote control. Call once, at start-up.
ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments);

// "velmora 1.0.0.1" on the first line, so that a script can read the version off it, then the
// About box's "Check new versions at <web address>"; each line ends in a line end.
std::string VersionText();

// The usage text of --help.
std::string HelpText();

// The --list-inputs listing of `inputs` (the sound server's capture inputs in its own order).
// Their names and descriptions come from the devices and pass through TerminalSafeText.
std::string SoundInputListText(const std::vector<SoundInputInfo>& inputs);

// The message of --list-inputs when the sound server cannot be asked.
std::string SoundServerUnreachableText();

// Exit status of --list-inputs when the sound server cannot be asked.
inline constexpr int kSoundServerUnreachableStatus = 1;

// If `arguments` (argv, program path first) asks for information only, writes it to `out`
// (errors to `err`) and returns the exit status to end with; otherwise returns nothing, writes
// nothing, and the program starts as usual.
std::optional<int> HandleInformationalOptions(const std::vector<std::string>& arguments,
                                              std::ostream& out, std::ostream& err);

// The same, on standard output and standard error.
std::optional<int> HandleInformationalOptions(const std::vector<std::string>& arguments);

}  // namespace velmora
