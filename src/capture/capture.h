// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Public face of the level capture: records one sound input without pause in blocks of 100 ms
// (or 50 or 25 ms, one per step of a faster search), measures each block's peak and tells the
// window a new level is ready.
//
// CONTRACT (the window relies on exactly this; the engine behind it may change):
//   - StartCapture never blocks the calling thread on the sound server; it returns at once.
//   - StopCapture returns within a bounded time (well under a second), even with the sound
//     server frozen or gone, and no notification is posted once it has returned.
//   - While open, the target's post function is called once per finished block (of kBlockFrames
//     frames, capture/block_record.h, unless StartCapture was asked for shorter ones), on the
//     audio system's thread, after `peak` holds that block's peak. It must queue and return at
//     once; it must never wait for the window.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "capture/block_ring.h"
#include "capture/listen_request.h"
#include "samples/sample_ring.h"

namespace velmora {

// The shorter blocks a faster search asks for: 50 and 25 ms. Every block is whole 5 ms slices,
// and the longest fills a block record's slices exactly.
inline constexpr int kHalfBlockFrames = 2400;
inline constexpr int kQuarterBlockFrames = 1200;
inline constexpr int kMaxBlockFrames = kBlockFrames;
static_assert(kSliceFrames * kMaxSlicesPerBlock == kMaxBlockFrames);
static_assert(kHalfBlockFrames % kSliceFrames == 0 && kQuarterBlockFrames % kSliceFrames == 0);
inline constexpr int kLevelNotifyCommand = 1002;     // the notification's command id
inline constexpr int kDefaultInputDevice = -1;       // the sound server's default input
inline constexpr std::int32_t kCaptureOpen = 0;      // CaptureState::state while recording
inline constexpr std::int32_t kCaptureClosed = 2;    // ... before the first open, after a stop
inline constexpr std::int32_t kLevelRange = 32768;   // levels lie in 0..kLevelRange

// How much recorded audio the capture keeps in its sample ring: enough for a hit's recording
// to reach back over the longest receiver delay (2000 ms) and the longest pre-roll (2000 ms),
// with 2 s left for its writer to be late. The session checks at compile time that the search
// and the recordings ask for no more.
inline constexpr std::int64_t kSampleRingMs = 6000;

// CaptureState::server: what the capture knows of the sound server. While it cannot reach it,
// the capture tries again about once a second, for as long as it is open, and records again
// once the server is back.
inline constexpr std::int32_t kServerUnknown = 0;      // not yet reached, nor given up
inline constexpr std::int32_t kServerReachable = 1;    // answered; losing only the input keeps it
inline constexpr std::int32_t kServerUnreachable = 2;  // not there, refused, lost, or no answer
                                                       // within 5 s of a try

// The fixed capture format: linear PCM, mono, 48000 Hz, 16-bit.
struct CaptureFormat {
  std::uint16_t formatTag = 1;  // linear PCM
  std::uint16_t channels = 1;
  std::uint32_t samplesPerSec = kCaptureRateHz;
  std::uint32_t avgBytesPerSec = kCaptureRateHz * 2;
  std::uint16_t blockAlign = 2;
  std::uint16_t bitsPerSample = 16;
  std::uint16_t extraBytes = 0;
};

CaptureFormat MakeCaptureFormat() noexcept;

// `frames` when it is one of the block lengths above (4800, 2400, 1200); kBlockFrames otherwise.
int CaptureBlockFrames(int frames) noexcept;

// Who hears of new levels. `post(context, command)` is called on the audio thread.
struct LevelNotifyTarget {
  void (*post)(void* context, int command) = nullptr;
  void* context = nullptr;
};

// Who hears that the capture knows what the chosen numbered input is. `post(context)` is
// called at most once per open capture, on the capture's own thread (or on StartCapture's
// when the open fails), once CaptureState::chosenInput holds the answer. Like the level
// notifications it must queue and return at once; unlike them it is never dropped or merged.
struct InputNoticeTarget {
  void (*post)(void* context) = nullptr;
  void* context = nullptr;
};

enum class ChosenInputAnswer : std::int32_t {
  kPending,  // not known yet (the server not reached so far), or the default input (which is
             // never answered)
  kFound,    // `description` names it
  kMissing,  // the server, once reached, had no such input, or the open failed
};

// What a numbered input turned out to be. Written once by the capture; read it with
// ReadChosenInput from any thread.
struct ChosenInput {
  ChosenInputAnswer answer = ChosenInputAnswer::kPending;
  std::string description;  // UTF-8, the server's name for the input; empty unless kFound
};

class CaptureEngine;  // the audio system's side; owned by CaptureState while open
class CaptureSource;  // capture_source.h

// The capture's record, a member of the window.
struct CaptureState {
  std::atomic<std::int32_t> state{kCaptureClosed};  // any value but kCaptureOpen is closed
  std::atomic<std::int32_t> peak{0};  // latest block's peak, 0..kLevelRange, published whole
  std::atomic<std::int32_t> stopping{0};  // 1 from the start of a stop to the next open
  // kServer...: written on the source's thread, read on the window's without waiting;
  // kServerUnknown again from each StartCapture on, kServerUnreachable when the source could
  // not even be started. Stays as it was when the capture stops.
  std::atomic<std::int32_t> server{kServerUnknown};
  // When the sound server last set a recording going (its stream became ready), on the
  // monotonic clock in nanoseconds; 0 from each StartCapture until the first time. Written on
  // the source's thread, read on the window's.
  std::atomic<std::int64_t> recordingSinceNs{0};
  std::int32_t bufferBytes = 0;           // bytes per block of this open
  std::int32_t frameBytes = 0;            // bytes per frame
  CaptureFormat format{};
  std::unique_ptr<CaptureEngine> engine;  // the open input; null when closed or never opened
  // Every measured block's record, written on the audio thread, read on the window's; sequence
  // numbers go on from one open to the next, so a reader never sees them go back.
  BlockRing blocks;
  // Every recorded sample, holes as silence, written on the audio thread as each chunk comes
  // (before any block holding it is published), read by position from any thread. Allocated
  // once with the record, never replaced; positions go on over every open, so a block's
  // firstSample stays valid while the ring holds it. Shared, so that a reader's work left
  // running at the end (a stuck file write) never reads freed memory.
  const std::shared_ptr<SampleRing> samples;
  // What is to be heard through the computer, kept over every open (see ListenThrough).
  ListenRequest listen;
  std::mutex chosenInputLock;             // guards chosenInput
  ChosenInput chosenInput;                // reset by each StartCapture

  CaptureState();
  ~CaptureState();  // stops a capture still open
  CaptureState(const CaptureState&) = delete;
  CaptureState& operator=(const CaptureState&) = delete;
};

// Opens `deviceId` (0.. in the server's order of capture inputs, monitors of outputs left out;
// kDefaultInputDevice for the server's default input) through `source` and starts recording.
// The capture owns `source` from here on, and stops and destroys it in StopCapture (or at once
// when the open fails). Returns 1 when the capture runs, 0 otherwise (already open, no source,
// or the input cannot be opened). "Runs" means recording has been set going: the server and
// the input are reached on the audio thread afterwards. A server that is missing, dies, or
// does not answer within kCaptureStartTimeoutMs (sound_server_timeouts.h) leaves the capture
// without notifications while it tries again; an input number that names no input leaves it
// silent for good. One capture is open per process at a time: the notification target is
// process-wide, and a second open capture takes it over.
// For a numbered input the capture also finds out, on its own thread, whether the input
// exists and what it is called, once it first reaches the server, and then posts
// `inputNotice` (see InputNoticeTarget); when the open fails it answers kMissing at once. The
// default input is never answered.
// `capture.server` tells the sound server's state as the capture last heard it; a capture
// whose source could not even be started counts as kServerUnreachable.
// Blocks are `blockFrames` long (CaptureBlockFrames: 4800 unless 2400 or 1200) for as long as
// this open lasts; the source is asked to deliver the stream in fifths of a block, so blocks
// finish evenly spaced.
int StartCapture(const CaptureFormat& format, LevelNotifyTarget target, CaptureState& capture,
                 int deviceId, std::unique_ptr<CaptureSource> source,
                 InputNoticeTarget inputNotice = {}, int blockFrames = kBlockFrames);

// A copy of what the capture found out about the chosen input; any thread.
ChosenInput ReadChosenInput(CaptureState& capture);

// Stops and closes. Safe on a capture that is closed or whose open failed.
void StopCapture(CaptureState& capture);

// Plays the recorded audio through the computer as `request` says (a null ring: not at all),
// on the capture's own thread, through this open and every later one, until asked otherwise;
// the capture's callback is left as it is. The ring must outlive the capture or the next
// request. The window's thread; waits at most for a callback of the capture in progress.
void ListenThrough(CaptureState& capture, const ListenRequest& request);

// Where listening stands; kOff while the capture is closed. The window's thread.
ListenStanding ReadListening(const CaptureState& capture);

}  // namespace velmora
