// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The newest seconds of recorded audio, raw, for readers that come after the capture.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmora {

inline constexpr std::int64_t kSampleRateHz = 48000;
inline constexpr std::int64_t kFramesPerMs = kSampleRateHz / 1000;

// Frames a ring needs so that a reader can still find a hit's audio from before the search
// held (`receiverDelayMs` + `preRollMs` back from the newest block) with `slackMs` left for
// the reader being late. Negative values count as 0.
std::size_t SampleRingFramesFor(std::int64_t receiverDelayMs, std::int64_t preRollMs,
                                std::int64_t slackMs) noexcept;

// A fixed ring of the newest Capacity() mono 16-bit samples at 48000 Hz, with one writer (the
// capture's audio thread) and any number of readers (the recordings' writer thread, a
// playback). Every sample has a position: 0 for the first sample ever written, one more for
// each after, never reset, so a block can say where its audio lies and a reader can ask for it
// later by that position.
//
// The writer never waits, allocates or calls into the system: a chunk is copied into
// preallocated memory and made visible with one store. A reader copies out what it asks for
// and learns when that was already overwritten, or was being overwritten while it copied: an
// overrun is reported, never a copy with newer audio in it.
//
// Write from one thread at a time; Read from any thread, at the same time as a Write.
class SampleRing {
 public:
  // Allocates room for `capacityFrames` samples (at least 1) once; nothing allocates later.
  explicit SampleRing(std::size_t capacityFrames);

  std::size_t Capacity() const noexcept { return m_capacity; }

  // Appends `count` samples. With more than Capacity() only the newest fit, but all of them
  // take positions. Writer thread only; never blocks.
  void Write(const std::int16_t* samples, std::size_t count) noexcept;

  // The position after the newest sample: how many samples were ever written.
  std::uint64_t End() const noexcept { return m_end.load(std::memory_order_acquire); }

  struct ReadResult {
    // Samples copied into `out`, from `from` on; fewer than asked when the rest is not
    // written yet, 0 on an overrun.
    std::size_t copied = 0;
    // The sample at `from` was overwritten before (or while) it could be copied: what was
    // asked for from there on is lost.
    bool overrun = false;
    // The oldest position still held when the read ended: where a reader that may skip
    // ahead after an overrun can go on.
    std::uint64_t oldest = 0;
  };

  // Copies the samples at positions [from, from + count) into `out` as far as they are
  // written. Any thread; never blocks.
  ReadResult Read(std::uint64_t from, std::int16_t* out, std::size_t count) const noexcept;

 private:
  std::size_t m_capacity;
  // Atomic samples: a reader may copy a slot while the writer replaces it. Relaxed copies
  // would do on x86; release/acquire makes the overrun check below hold everywhere.
  std::unique_ptr<std::atomic<std::int16_t>[]> m_samples;
  // The end of the chunk being written: slots of positions before claimed - capacity may hold
  // newer audio already. Stored before the chunk's samples.
  std::atomic<std::uint64_t> m_claimed{0};
  // The end of the last chunk written completely.
  std::atomic<std::uint64_t> m_end{0};
};

}  // namespace velmora
