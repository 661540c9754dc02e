// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/listen_routes.h"

#include <cctype>
#include <vector>

namespace velmora {

// Builds a directed graph of which sound object plays into which, and searches it for a way from
// an output to an input. The other Add methods turn server objects and modules into edges through
// AddFeed, which drops an edge with an empty end or from a name to itself, so they may pass an
// absent master unchecked. Reaches sees only what was added before it is called. Module arguments
// are taken apart as plain text.
void SoundRoutes::AddFeed(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty() || from == to) return;
  m_feeds[from].insert(to);
}

// Walks the feeds depth first; `seen` lets a name onto the stack only once, so the walk ends even
// when feeds form a ring.
bool SoundRoutes::Reaches(const std::string& output, const std::string& input) const {
  if (output == input) return true;
  std::set<std::string> seen{output};
  std::vector<std::string> next{output};
  while (!next.empty()) {
    const std::string at = next.back();
    next.pop_back();
    const auto feeds = m_feeds.find(at);
    if (feeds == m_feeds.end()) continue;
    for (const std::string& to : feeds->second) {
      if (to == input) return true;
      if (seen.insert(to).second) next.push_back(to);
    }
  }
  return false;
}

void SoundRoutes::AddOutput(const std::string& name, const std::string& monitor,
                            const std::string& master) {
  AddFeed(name, monitor);
  AddFeed(name, master);
}

void SoundRoutes::AddInput(const std::string& name, const std::string& master) {
  // The master comes first, since sound flows from it into the filter input.
  AddFeed(master, name);
}

void SoundRoutes::AddModule(const std::string& module, const std::string& arguments,
                            const std::string& defaultInput, const std::string& defaultOutput) {
  if (module == "module-loopback") {
    std::string from = ModuleArgument(arguments, "source");
    std::string to = ModuleArgument(arguments, "sink");
    AddFeed(from.empty() ? defaultInput : from, to.empty() ? defaultOutput : to);
    return;
  }
  if (module == "module-combine-sink" || module == "module-combine") {
    const std::string name = ModuleArgument(arguments, "sink_name");
    const std::string slaves = ModuleArgument(arguments, "slaves");
    std::string one;
    // The added comma ends the last name too: "a,b" gives the feeds a and b.
    for (const char c : slaves + ",") {
      if (c != ',') {
        one += c;
        continue;
      }
      AddFeed(name, one);
      one.clear();
    }
  }
}

// The first match wins, and a key with an empty value looks the same as an absent one.
std::string ModuleArgument(const std::string& arguments, const std::string& key) {
  std::size_t at = 0;
  const std::size_t size = arguments.size();
  while (at < size) {
    while (at < size && std::isspace(static_cast<unsigned char>(arguments[at])) != 0) ++at;
    const std::size_t keyStart = at;
    while (at < size && arguments[at] != '=' &&
           std::isspace(static_cast<unsigned char>(arguments[at])) == 0) {
      ++at;
    }
    const std::string name = arguments.substr(keyStart, at - keyStart);
    std::string value;
    if (at < size && arguments[at] == '=') {
      ++at;
      if (at < size && (arguments[at] == '\'' || arguments[at] == '"')) {
        const char quote = arguments[at++];
        while (at < size && arguments[at] != quote) {
          // Inside quotes a backslash is dropped and the character after it kept, even a quote.
          if (arguments[at] == '\\' && at + 1 < size) ++at;
          value += arguments[at++];
        }
        ++at;  // the closing quote
      } else {
        while (at < size && std::isspace(static_cast<unsigned char>(arguments[at])) == 0) {
          value += arguments[at++];
        }
      }
    }
    // Compared only after the value is read, so "key=" inside another key's quoted value is not
    // found.
    if (name == key) return value;
  }
  return {};
}

std::string FilterMaster(const std::string& moduleArguments, bool output) {
  std::string master = ModuleArgument(moduleArguments, "master");
  if (master.empty()) master = ModuleArgument(moduleArguments, output ? "sink_master" : "source_master");
  return master;
}

}  // namespace velmora
