// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command line chose for this run, read once at start-up (app/command_line.h) and
// handed to the window, which passes it on to its session. A default-made one is a run
// started without arguments: the server's default input and no hits file.

#include <cstdint>
#include <optional>
#include <string>

#include "capture/device_choice.h"

namespace velmora {

struct ProgramOptions {
  // The sound input from "/s0".."/s4", with the status line's first text for it.
  DeviceChoice input = ChooseDevice({});
  // The file named by "--hits FILE", which every finished hit is appended to.
  std::optional<std::string> hitsFile;

  // "--rigctl", "--rigctl=PORT", "--rigctl-listen=ADDR": remote control for this run, whatever
  // the options window says. The command line has checked both values already.
  struct RemoteControl {
    std::uint16_t port = 4532;
    std::string listenAddress;  // a numeric address; empty: the loopback addresses
    bool operator==(const RemoteControl&) const = default;
  };
  std::optional<RemoteControl> remoteControl;
  // The list named by "--channels FILE": searched instead of the range for this run (the
  // settings file is not changed).
  std::optional<std::string> channelList;
  // "--listen": the recorded input is heard through the computer while the search holds (or
  // always, when the settings file says so), for this run; the settings file is not changed.
  bool listen = false;
  // The folder named by "--record DIR": each kept hit's audio is recorded there for this run,
  // whatever the options window says.
  std::optional<std::string> recordDir;
};

}  // namespace velmora
