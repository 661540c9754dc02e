// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The seam between the capture and a sound system: something that records one input and hands
// the recorded bytes over in whatever pieces the sound system delivers them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "capture/capture.h"
#include "capture/listen_request.h"

namespace velmora {

// Takes the recorded stream, in order and without gaps, on the sound system's thread.
class ChunkSink {
 public:
  virtual ~ChunkSink() = default;
  // `bytes` recorded bytes at `data` (any count, odd ones included; valid only during the call).
  // `endNs`: when the chunk's last frame was recorded plus one frame, that is when the frame
  // after it would be, on the monotonic clock in nanoseconds (see BlockRecord); 0 when the
  // sound system gives no time.
  virtual void OnChunk(const void* data, std::size_t bytes, std::int64_t endNs) noexcept = 0;
  // `bytes` bytes of the stream that the sound system lost; they count as silence. `endNs` as
  // for OnChunk.
  virtual void OnHole(std::size_t bytes, std::int64_t endNs) noexcept = 0;
  // The sound server has been reached (`reachable`), or cannot be reached, or is lost. Called on
  // the source's thread (or in Start, before it returns) whenever that changes; a source that
  // cannot tell never calls it.
  virtual void OnServerState(bool reachable) noexcept { (void)reachable; }
  // The sound server has set a recording going: blocks may follow (the first ones can be late).
  // Called on the source's thread for each new recording; a source that cannot tell never
  // calls it.
  virtual void OnRecordingReady() noexcept {}
  // The stream begins anew (a new recording of the input after the old one was lost): what
  // came before is not continued by what follows.
  virtual void OnRestart() noexcept = 0;
};

// Hears what a numbered input turned out to be, on the source's thread.
class InputReport {
 public:
  virtual ~InputReport() = default;
  // The input exists; `description` is the name the sound server shows for it (UTF-8, valid
  // only during the call).
  virtual void OnInputFound(const char* description) noexcept = 0;
  // The server, once reached, has no such input.
  virtual void OnInputMissing() noexcept = 0;
};

class CaptureSource {
 public:
  virtual ~CaptureSource() = default;  // stops first if still running

  // Begins recording `deviceId` (0.. numbered inputs, kDefaultInputDevice for the default) in
  // `format` and returns at once; the sink is fed on the source's own thread until Stop, in
  // pieces of about a fifth of `blockFrames` where the sound system lets it choose (the cutter
  // then finishes its blocks evenly spaced, each soon after its last sample). An
  // input or server that turns out to be unusable later leaves the sink unfed; a source that
  // can lose its server tries to reach it again until Stop, and tells the sink OnRestart
  // before a new recording feeds it. For a numbered input the source tells `report` once, on
  // its own thread and before Stop returns, whether it found the input, when it first reaches
  // the server (unless Stop comes first); for the default input it tells it nothing.
  // Returns false when recording cannot even be set going (it may have reported the input
  // missing by then); Stop is then still safe. `sink` and `report` must outlive Stop.
  virtual bool Start(const CaptureFormat& format, int blockFrames, int deviceId, ChunkSink& sink,
                     InputReport& report) = 0;

  // Ends recording and releases everything Start took. Once it returns, no sink call is
  // running or will run. Returns within a bounded time even when the server is frozen or
  // gone. Safe to call more than once.
  virtual void Stop() noexcept = 0;

  // Plays the recorded audio as `request` says, from the source's own thread, until asked
  // otherwise; the request stays through lost servers and new recordings, and comes back
  // with each. The ring must outlive Stop (or a request with another ring). Never called on
  // the source's thread; waits at most for a callback of the source in progress. A source
  // that cannot play ignores it.
  virtual void Listen(const ListenRequest& request) { (void)request; }
  // Where listening stands; any thread.
  virtual ListenStanding Listening() const { return {}; }
};

// Makes a new source, not yet started, on every call; each StartCapture takes one. The
// application builds the real one and hands it to the window, tests hand it a fake.
using CaptureSourceFactory = std::function<std::unique_ptr<CaptureSource>()>;

// The PulseAudio (libpulse) source; PipeWire serves the same protocol.
std::unique_ptr<CaptureSource> MakePulseCaptureSource();

}  // namespace velmora
