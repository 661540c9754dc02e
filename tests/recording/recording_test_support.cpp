// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recording_test_support.h"

#include <sndfile.h>

#include <QDir>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora::test {

DecodedRecording DecodeWithSndfile(const QString& path) {
  DecodedRecording decoded;
  // libsndfile expects the format field to be 0 when it opens a file for reading, hence the zeroed
  // struct.
  SF_INFO info{};
  SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
  // The caller sees `opened` false and every other field at its default.
  if (file == nullptr) return decoded;
  decoded.opened = true;
  decoded.sampleRate = info.samplerate;
  decoded.channels = info.channels;
  decoded.format = info.format;
  decoded.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  // The count is in items, not frames: a stereo frame is two.
  const sf_count_t got = sf_read_short(file, decoded.samples.data(), static_cast<sf_count_t>(decoded.samples.size()));
  // Cut to what was really read, so a truncated file shows as too few samples, not as trailing
  // zeros.
  decoded.samples.resize(static_cast<std::size_t>(got));
  // An absent tag becomes an empty string. The value is copied because the text belongs to the
  // open file, so this has to run before sf_close().
  const auto text = [file](int which) {
    const char* value = sf_get_string(file, which);
    return value == nullptr ? std::string() : std::string(value);
  };
  decoded.title = text(SF_STR_TITLE);
  decoded.date = text(SF_STR_DATE);
  decoded.comment = text(SF_STR_COMMENT);
  sf_close(file);
  return decoded;
}

std::vector<std::int16_t> DecodeWithSox(const QString& path, bool& ok) {
  QProcess sox;
  // -D turns off sox's dither, which could otherwise change samples and spoil an exact comparison.
  sox.start(QStringLiteral("sox"), {QStringLiteral("-D"), path, QStringLiteral("-t"), QStringLiteral("raw"),
                                    QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-b"),
                                    QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("1"),
                                    QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-")});
  // Also false when sox could not be started or took longer than 60 s; whatever it wrote is
  // returned all the same.
  ok = sox.waitForFinished(60000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
  const QByteArray bytes = sox.readAllStandardOutput();
  std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
  std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
  return samples;
}

QStringList FolderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

std::vector<std::int16_t> TestSignal(std::uint64_t seed, std::size_t count) {
  std::vector<std::int16_t> samples(count);
  // A linear congruential generator modulo 2^64, so one seed gives the same signal on every run.
  // Samples take the top 16 bits, as the low bits of such a generator repeat after short periods.
  std::uint64_t state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  for (auto& sample : samples) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(state >> 48));
  }
  return samples;
}

// The factor is odd, so 65536 positions in a row give 65536 different samples; then the pattern
// repeats. Position 0 gives 7, position 1 gives 40510, which is -25026 as a signed sample.
std::int16_t SampleAt(std::uint64_t position) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((position * 40503u + 7u) & 0xFFFFu));
}

// Goes on from the ring's present end, so calls with growing `end` continue one signal, and an
// `end` already reached writes nothing. From an empty ring, 10000 is written as 4800, 4800 and
// 400.
void RecordUpTo(SampleRing& ring, std::uint64_t end) {
  constexpr std::uint64_t kBlock = 4800;
  std::vector<std::int16_t> block(kBlock);
  while (ring.End() < end) {
    const std::uint64_t at = ring.End();
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, end - at));
    for (std::size_t i = 0; i < count; ++i) block[i] = SampleAt(at + i);
    ring.Write(block.data(), count);
  }
}

RecordingSettings RecordingSettingsIn(const QString& dir) {
  RecordingSettings settings;
  settings.dir = dir.toStdString();
  settings.preRollMs = 300;
  settings.minMs = 1000;
  return settings;
}

}  // namespace velmora::test
