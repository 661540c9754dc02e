// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Listening through the computer, as the capture is asked for it and tells how it stands.

#include <cstdint>
#include <string>

namespace velmora {

class SampleRing;  // samples/sample_ring.h

// What the user asked to hear: the recorded audio, read from `ring` by position from `from`
// on, played to `output` (a server's name; empty: the server's default output). A null ring
// asks for silence: no playback at all.
struct ListenRequest {
  const SampleRing* ring = nullptr;
  std::uint64_t from = 0;
  std::string output;
};

// How listening stands, as the source last found it.
enum class ListenState : std::int32_t {
  kOff,        // not asked for
  kStarting,   // asked for; the output is being looked at or the playback set going
  kPlaying,    // the playback runs
  kNoOutput,   // the output asked for (or the server's default) is not there
  kLoop,       // refused: the output plays back into the recorded input
  kFailed,     // the server would not play, or the playback was lost
};

struct ListenStanding {
  ListenState state = ListenState::kOff;
  std::string output;  // the output's name as looked up; empty before that
};

}  // namespace velmora
