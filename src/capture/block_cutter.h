// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Cuts the recorded stream into blocks of exactly one capture block each.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "capture/capture_source.h"

namespace velmora {

// Collects the chunks the sound system delivers into a block buffer and runs CaptureCallback
// (capture_callback.h) on it as soon as it holds `blockBytes` bytes, with the time of the
// block's first sample worked out from the time of the chunk that finished it (at the capture
// format's byte rate). Nothing is dropped or repeated: a
// chunk that straddles a block boundary finishes one block and begins the next, and a sample
// split across two chunks is simply joined.
//
// Each chunk's whole samples (a hole's as silence) are also written into capture.samples as
// the chunk comes, before any block holding them is measured, and every block's record says
// where in that ring its first sample lies.
//
// The buffer is allocated by the constructor; feeding never allocates. Feed from one thread
// at a time. `capture` must outlive the cutter.
class BlockCutter final : public ChunkSink {
 public:
  BlockCutter(CaptureState& capture, std::size_t blockBytes);

  void OnChunk(const void* data, std::size_t bytes, std::int64_t endNs) noexcept override;
  // Filled with silence (zero samples).
  void OnHole(std::size_t bytes, std::int64_t endNs) noexcept override;
  // Kept in the capture's record for the window to read.
  void OnServerState(bool reachable) noexcept override;
  // Its time kept in the capture's record (recordingSinceNs), for the window to read.
  void OnRecordingReady() noexcept override;
  // Drops the bytes of the block being filled; the next chunk begins a new block.
  void OnRestart() noexcept override;

 private:
  // Writes `bytes` bytes of the stream (copied by `fill`, as for Append) into the sample ring,
  // whole samples only, through a small buffer of the cutter's own: a chunk's samples need not
  // be aligned.
  template <typename Fill>
  void WriteSamples(std::size_t bytes, Fill fill) noexcept;

  template <typename Fill>
  void Append(std::size_t bytes, std::int64_t endNs, Fill fill) noexcept;

  // When the first sample of the block that ends `bytesAfter` bytes before a chunk's end
  // (at `endNs`) was recorded; 0 when the chunk had no time.
  std::int64_t FirstSampleTime(std::int64_t endNs, std::size_t bytesAfter) const noexcept;

  CaptureState& m_capture;
  std::size_t m_blockBytes;
  std::unique_ptr<std::uint8_t[]> m_block;  // the block being filled
  std::size_t m_filled = 0;                 // bytes in it so far, < m_blockBytes
  // The ring position of the sample the block being filled begins with.
  std::uint64_t m_blockFirstSample = 0;
  // Samples go into the ring whole: the first byte of one split across two chunks waits here.
  std::uint8_t m_pendingByte = 0;
  bool m_hasPendingByte = false;
};

}  // namespace velmora
