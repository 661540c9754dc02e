// SPDX-License-Identifier: GPL-3.0-or-later
// Velmora: finds active radio channels with a USB receiver dongle.
#include <string>
#include <vector>

#include "ui/command_line.h"
#include "ui/velmora_app.h"

int main(int argc, char** argv) {
  // --help, --version and --list-inputs need no display.
  const std::vector<std::string> arguments(argv, argv + argc);
  if (const auto status = velmora::HandleInformationalOptions(arguments)) return *status;

  velmora::CVelmoraApp app(argc, argv);
  return app.InitInstance();
}
