#include "ui/command_line.h"

namespace velmora {

std::optional<int> HandleInformationalOptions(const std::vector<std::string>&) {
  return std::nullopt;
}

}  // namespace velmora
