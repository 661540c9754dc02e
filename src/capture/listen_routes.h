// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether playing to an output would come back into the recorded input: the sound server's
// outputs, inputs and the modules that join them, as a graph of what feeds what. Listening to
// such an output would howl, so the capture refuses it.
//
// Plain C++; the libpulse side (pulse_listen.cpp) fills it from the server's lists.

#include <map>
#include <set>
#include <string>

namespace velmora {

class SoundRoutes {
 public:
  // What plays into `from` (an output or an input, by the server's name) is heard in `to`.
  void AddFeed(const std::string& from, const std::string& to);

  // True when audio played to `output` reaches `input` along the feeds, or they are one.
  bool Reaches(const std::string& output, const std::string& input) const;

  // The feeds a server object brings with it. An output always feeds its monitor; a filter
  // output (a remapped or virtual one) plays into its master output; a filter input records
  // from its master input.
  void AddOutput(const std::string& name, const std::string& monitor, const std::string& master);
  void AddInput(const std::string& name, const std::string& master);
  // A loaded module, by its name and argument text: a loopback feeds its input to its output
  // (the defaults when it names none, `defaultInput`, `defaultOutput`), a combined output plays
  // into each of its outputs. Other modules add nothing here; the filters among them show as
  // the masters of the objects they made.
  void AddModule(const std::string& module, const std::string& arguments,
                 const std::string& defaultInput, const std::string& defaultOutput);

 private:
  std::map<std::string, std::set<std::string>> m_feeds;
};

// The master a filter object's module names for it: `master=`, else `sink_master=` for an
// output or `source_master=` for an input (echo cancelling); empty when none.
std::string FilterMaster(const std::string& moduleArguments, bool output);

// The value of `key` in a module's argument text ("key=value key2='a b' key3=\"c\""); empty
// when it is not there.
std::string ModuleArgument(const std::string& arguments, const std::string& key);

}  // namespace velmora
