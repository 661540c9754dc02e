// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// How long the program waits for the sound server, each bound in one place.

namespace velmora {

// A capture's try that is not recording by then is given up (and the server counts as not
// reachable unless it answered): a server that took the connection but never answers must not
// hold the capture up. The next try follows after kCaptureRetryPauseMs.
inline constexpr int kCaptureStartTimeoutMs = 5000;

// The pause between a capture's failed try to reach the server and its next one.
inline constexpr int kCaptureRetryPauseMs = 1000;

// How long --list-inputs waits for the server's list of inputs.
inline constexpr int kInputListTimeoutMs = 2000;

}  // namespace velmora
