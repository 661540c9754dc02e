#pragma once
// The program's informational options (--help, --version, --list-inputs), handled before any
// window or display is needed.

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// If `arguments` (argv, program path first) asks for information only, prints it to standard
// output and returns the exit status to end with; otherwise returns nothing and the program
// starts as usual.
std::optional<int> HandleInformationalOptions(const std::vector<std::string>& arguments);

}  // namespace velmora
