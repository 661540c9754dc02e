// SPDX-License-Identifier: GPL-3.0-or-later

#include "capture/block_cutter.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "capture/capture_callback.h"

namespace velmora {

namespace {

// Samples copied into the ring at a time; on the cutter's stack.
constexpr std::size_t kStagingSamples = 480;

}  // namespace

// The first block starts at the ring's current end, so samples already there belong to no block.
// blockBytes has to be even: block positions advance by blockBytes / 2 samples.
BlockCutter::BlockCutter(CaptureState& capture, std::size_t blockBytes)
    : m_capture(capture),
      m_blockBytes(blockBytes),
      m_block(std::make_unique<std::uint8_t[]>(blockBytes)),
      m_blockFirstSample(capture.samples->End()) {}

// Each pass puts a waiting odd byte first, fills up the staging buffer behind it and writes the
// whole samples. A 5-byte chunk writes two samples and keeps its last byte; a following 3-byte
// chunk joins that byte to its own and writes two more.
template <typename Fill>
void BlockCutter::WriteSamples(std::size_t bytes, Fill fill) noexcept {
  std::int16_t staging[kStagingSamples];
  auto* stagingBytes = reinterpret_cast<std::uint8_t*>(staging);
  std::size_t done = 0;
  while (done < bytes) {
    std::size_t have = 0;
    if (m_hasPendingByte) {
      stagingBytes[0] = m_pendingByte;
      m_hasPendingByte = false;
      have = 1;
    }
    // One byte less when an odd byte is waiting, so a full pass is always 960 bytes and only the
    // last pass can end in half a sample.
    const std::size_t take = std::min(bytes - done, sizeof staging - have);
    fill(stagingBytes + have, done, take);
    done += take;
    have += take;
    if (have % 2 != 0) {
      m_pendingByte = stagingBytes[have - 1];
      m_hasPendingByte = true;
    }
    m_capture.samples->Write(staging, have / 2);
  }
}

// Counts back from the chunk's end over the bytes after the block and the block itself. At 96000
// bytes per second, a 9600-byte block with 960 bytes after it began 10560 bytes, or 110 ms, before
// endNs.
std::int64_t BlockCutter::FirstSampleTime(std::int64_t endNs, std::size_t bytesAfter) const noexcept {
  const auto bytesPerSecond = static_cast<std::int64_t>(m_capture.format.avgBytesPerSec);
  if (endNs == 0 || bytesPerSecond <= 0) return 0;
  const auto bytesBack = static_cast<std::int64_t>(bytesAfter + m_blockBytes);
  return endNs - bytesBack * 1'000'000'000 / bytesPerSecond;
}

// With 8-byte blocks and 6 bytes already held, a 12-byte chunk finishes one block with 10 bytes
// after it, a second with 2 after it, and leaves those 2 for the next.
template <typename Fill>
void BlockCutter::Append(std::size_t bytes, std::int64_t endNs, Fill fill) noexcept {
  if (m_blockBytes == 0) return;  // no block could ever finish
  std::size_t done = 0;
  while (done < bytes) {
    std::uint8_t* buffer = m_block.get();
    const std::size_t take = std::min(bytes - done, m_blockBytes - m_filled);
    fill(buffer + m_filled, done, take);
    m_filled += take;
    done += take;
    if (m_filled == m_blockBytes) {
      m_filled = 0;  // measured before anything is written into it again
      const std::uint64_t firstSample = m_blockFirstSample;
      m_blockFirstSample += m_blockBytes / 2;
      CaptureCallback(m_capture, buffer, m_blockBytes, FirstSampleTime(endNs, bytes - done),
                      firstSample);
    }
  }
}

void BlockCutter::OnChunk(const void* data, std::size_t bytes, std::int64_t endNs) noexcept {
  const auto* source = static_cast<const std::uint8_t*>(data);
  const auto copy = [source](std::uint8_t* to, std::size_t from, std::size_t count) {
    std::memcpy(to, source + from, count);
  };
  // The ring is written first because Append may run CaptureCallback, which is given a ring
  // position whose samples must already be there.
  WriteSamples(bytes, copy);
  Append(bytes, endNs, copy);
}

// A hole advances the ring and the blocks just as recorded bytes would, so later positions and
// times stay in step.
void BlockCutter::OnHole(std::size_t bytes, std::int64_t endNs) noexcept {
  const auto silence = [](std::uint8_t* to, std::size_t, std::size_t count) {
    std::memset(to, 0, count);
  };
  WriteSamples(bytes, silence);
  Append(bytes, endNs, silence);
}

void BlockCutter::OnServerState(bool reachable) noexcept {
  m_capture.server = reachable ? kServerReachable : kServerUnreachable;
}

void BlockCutter::OnRecordingReady() noexcept {
  timespec now{};
  // The monotonic clock does not jump when the system time is set.
  clock_gettime(CLOCK_MONOTONIC, &now);
  m_capture.recordingSinceNs = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The dropped bytes stay in the ring (they were recorded); the next block begins after them.
void BlockCutter::OnRestart() noexcept {
  m_filled = 0;
  // Half a sample from before the restart must not be joined to the first byte after it.
  m_hasPendingByte = false;
  // Taken from the ring, not from the block size: a block begun at sample 1000 and dropped after 6
  // bytes leaves the next one starting at 1003.
  m_blockFirstSample = m_capture.samples->End();
}

}  // namespace velmora
