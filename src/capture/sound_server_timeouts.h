// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// How long the program waits for the sound server, each bound in one place.

namespace velmora {

// A capture that is not recording by then gives up and stays silent, and a numbered input it
// has not found by then counts as not found: a server that took the connection but never
// answers must not start a recording long after the window opened.
inline constexpr int kCaptureStartTimeoutMs = 5000;

// How long --list-inputs waits for the server's list of inputs.
inline constexpr int kInputListTimeoutMs = 2000;

}  // namespace velmora
