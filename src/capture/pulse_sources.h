// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Which of the PulseAudio server's sources count as the program's sound inputs.

#include <pulse/introspect.h>

namespace velmora {

// True for a capture source; false for the monitor of an output, which records what the
// machine plays rather than an input.
inline bool IsSoundInput(const pa_source_info& source) noexcept {
  return source.monitor_of_sink == PA_INVALID_INDEX;
}

}  // namespace velmora
