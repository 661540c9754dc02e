// SPDX-License-Identifier: GPL-3.0-or-later
// Velmora: finds active radio channels with a USB receiver dongle.
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/display_needed_report.h"
#include "app/velmora_app.h"

int main(int argc, char** argv) {
  // --help, --version and --list-inputs need no display.
  const std::vector<std::string> arguments(argv, argv + argc);
  if (const auto status = velmora::HandleInformationalOptions(arguments)) return *status;
  if (const auto error = velmora::CommandLineError(arguments)) {
    std::cerr << *error;  // and nothing starts
    return velmora::kBadOptionStatus;
  }
  if (const auto error = velmora::RemoteControlOptionError(arguments)) {
    std::cerr << *error;
    return velmora::kBadOptionStatus;
  }
  // Read once, here; the window and its session are handed what it chose.
  const velmora::ProgramOptions options = velmora::ParseProgramOptions(arguments);

  // Without a window system the program ends here, saying so, with status 1.
  velmora::DisplayNeededReport noDisplay;
  velmora::CVelmoraApp app(argc, argv);
  noDisplay.Dismiss();
  return app.InitInstance(options);
}
