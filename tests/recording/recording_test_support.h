// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading recordings back, as a player would, and small folders that fill up or refuse writes;
// the ring of samples written on as the capture would, and the recordings' settings the tests
// record with.

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "recording/hit_recorder.h"
#include "samples/sample_ring.h"
#include "small_folder.h"

namespace velmora::test {

struct DecodedRecording {
  bool opened = false;
  int sampleRate = 0;
  int channels = 0;
  int format = 0;  // libsndfile's SF_FORMAT_* major and subtype
  std::vector<std::int16_t> samples;
  std::string title, date, comment;
};

// Through libsndfile.
DecodedRecording DecodeWithSndfile(const QString& path);

// Through sox, to raw 16-bit mono 48 kHz; `ok` false when sox failed.
std::vector<std::int16_t> DecodeWithSox(const QString& path, bool& ok);

// The names in `folder` (no "." or ".."), sorted.
QStringList FolderEntries(const QString& folder);

// A signal whose every sample differs from its neighbours' in a known way, loud enough to be
// heard and poor for compression: `count` samples from `seed` on.
std::vector<std::int16_t> TestSignal(std::uint64_t seed, std::size_t count);

// The sample a ring filled by RecordUpTo() holds at `position`: each tells its position, so a
// file shows exactly which samples it holds.
std::int16_t SampleAt(std::uint64_t position);

// The capture: writes `ring` on in blocks of 100 ms of SampleAt() up to position `end`.
void RecordUpTo(SampleRing& ring, std::uint64_t end);

// Recordings into `dir` with a 300 ms pre-roll and a 1 s minimum.
RecordingSettings RecordingSettingsIn(const QString& dir);

}  // namespace velmora::test
