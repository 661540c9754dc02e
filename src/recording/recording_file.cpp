// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "samples/sample_ring.h"

namespace velmora {

namespace {

// Writes one recording through libsndfile into a ".part" file inside a day folder and gives it its
// final name only once it is complete. Create opens the folders, claims a free name and starts the
// encoder; Write appends samples; Finish closes the encoder, syncs and renames, encoding the audio
// again first if the tags have changed. Discard removes the partial file. File names are resolved
// against the day folder's open descriptor, and the first failure is remembered and stops later
// writes.
constexpr int kMaxCollision = 999;

using Io = RecordingFile::Io;

sf_count_t IoLength(void* user) {
  struct stat st{};
  return fstat(static_cast<Io*>(user)->fd, &st) == 0 ? static_cast<sf_count_t>(st.st_size) : -1;
}

sf_count_t IoSeek(sf_count_t offset, int whence, void* user) {
  return lseek(static_cast<Io*>(user)->fd, offset, whence);
}

// Repeats short reads until the count is met. End of file or an error returns what was read so
// far.
sf_count_t IoRead(void* data, sf_count_t count, void* user) {
  auto* bytes = static_cast<char*>(data);
  sf_count_t done = 0;
  while (done < count) {
    const ssize_t n = read(static_cast<Io*>(user)->fd, bytes + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

sf_count_t IoWrite(const void* data, sf_count_t count, void* user) {
  Io& io = *static_cast<Io*>(user);
  const auto* bytes = static_cast<const char*>(data);
  sf_count_t done = 0;
  while (done < count) {
    const ssize_t n = write(io.fd, bytes + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so it is recorded as a full disk. Breaking out
    // returns a short count, which tells libsndfile that the write failed.
    if (n <= 0) {
      // A short write's cause is kept: libsndfile's own message would not say it.
      if (io.writeErrno == 0) io.writeErrno = n < 0 ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  return done;
}

sf_count_t IoTell(void* user) { return lseek(static_cast<Io*>(user)->fd, 0, SEEK_CUR); }

// One table serves every file because the state arrives through the user pointer. The Io passed to
// sf_open_virtual must therefore stay at its address until sf_close.
SF_VIRTUAL_IO g_virtualIo{IoLength, IoSeek, IoRead, IoWrite, IoTell};

SF_INFO SoundInfo(RecordingFormat format) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(kSampleRateHz);
  info.channels = 1;
  info.format = (format == RecordingFormat::Wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
  return info;
}

// O_NONBLOCK: a FIFO put in a folder's place must never hold the thread; O_DIRECTORY refuses
// it (and anything else that is no folder) before it is opened.
int OpenFolder(int at, const char* path) {
  return openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
}

// Only ENOENT counts as free; any other error is treated as taken. Links are not followed, so a
// dangling one also occupies its name.
bool NameTaken(int dayFd, const std::string& name) {
  struct stat st{};
  return fstatat(dayFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// A new file only: O_EXCL fails on anything already there, a symbolic link included.
int CreateNew(int dayFd, const std::string& name) {
  // Open for reading as well as writing, because RewriteWithTags decodes the audio back through
  // this same descriptor.
  return openat(dayFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666);
}

}  // namespace

RecordingFile::RecordingFile(std::string dir, std::string day, std::string baseName, RecordingFormat format)
    : m_dir(std::move(dir)), m_day(std::move(day)), m_base(std::move(baseName)), m_format(format) {}

// A recording that was neither finished nor discarded is removed here, so abandoning the object
// leaves no partial file behind.
RecordingFile::~RecordingFile() {
  if (!m_done) Discard();
  CloseAll();
}

std::string RecordingFile::FinalName(int collision) const {
  std::string name = m_base;
  // The first try has no suffix; the second gives a name such as "201503_146520kHz-2.flac".
  if (collision > 1) name += "-" + std::to_string(collision);
  return name + "." + RecordingExtension(m_format);
}

bool RecordingFile::Fail(const std::string& name, const std::string& reason) {
  m_failed = true;
  // Keeps the first reason, since later failures often just follow from it. The false return lets
  // callers fail and return in one statement.
  if (m_error.empty()) m_error = name + " (" + reason + ")";
  return false;
}

bool RecordingFile::FailErrno(const std::string& name, int error) {
  return Fail(name, std::strerror(error));
}

std::unique_ptr<RecordingFile> RecordingFile::Create(const std::string& dir, const std::string& day,
                                                     const std::string& baseName, RecordingFormat format,
                                                     const RecordingTags& tags, std::string& error) {
  std::unique_ptr<RecordingFile> file(new RecordingFile(dir, day, baseName, format));
  const auto fail = [&file, &error]() -> std::unique_ptr<RecordingFile> {
    error = file->m_error;
    file->m_done = true;  // nothing of ours to remove
    return nullptr;
  };

  const int dirFd = OpenFolder(AT_FDCWD, dir.c_str());
  if (dirFd < 0) {
    file->FailErrno(dir, errno);
    return fail();
  }
  const std::string dayPath = dir + "/" + day;
  // An existing entry is accepted here; if it is not a folder, OpenFolder refuses it next.
  if (mkdirat(dirFd, day.c_str(), 0777) != 0 && errno != EEXIST) {
    file->FailErrno(dayPath, errno);
    close(dirFd);
    return fail();
  }
  file->m_dayFd = OpenFolder(dirFd, day.c_str());
  // Saved before close, which may overwrite errno.
  const int dayErrno = errno;
  close(dirFd);
  if (file->m_dayFd < 0) {
    file->FailErrno(dayPath, dayErrno);
    return fail();
  }

  for (int collision = 1; collision <= kMaxCollision; ++collision) {
    file->m_collision = collision;
    // Both the final name and its ".part" must be free. A ".part" left by another recording makes
    // CreateNew fail with EEXIST, and the loop moves on to the next number.
    if (NameTaken(file->m_dayFd, file->FinalName(collision))) continue;
    const std::string partName = file->FinalName(collision) + ".part";
    file->m_io.fd = CreateNew(file->m_dayFd, partName);
    if (file->m_io.fd >= 0) {
      file->m_partName = partName;
      break;
    }
    if (errno != EEXIST) {
      file->FailErrno(dayPath + "/" + partName, errno);
      return fail();
    }
  }
  if (file->m_io.fd < 0) {
    file->Fail(dayPath + "/" + file->FinalName(1), "no free name");
    return fail();
  }
  // From here on the .part is ours and a failure removes it.
  file->m_tags = tags;
  if (!file->OpenEncoder(file->m_io, file->m_sound, dayPath + "/" + file->m_partName, tags)) {
    file->Discard();
    return fail();
  }
  return file;
}

bool RecordingFile::OpenEncoder(Io& io, SNDFILE*& sound, const std::string& name, const RecordingTags& tags) {
  SF_INFO info = SoundInfo(m_format);
  sound = sf_open_virtual(&g_virtualIo, SFM_WRITE, &info, &io);
  // There is no handle to ask after a failed open, so libsndfile's global error is read.
  if (sound == nullptr) return Fail(name, sf_strerror(nullptr));
  // libsndfile takes the tags before the first audio; FLAC writes them there.
  const bool tagged = sf_set_string(sound, SF_STR_TITLE, tags.title.c_str()) == 0 &&
                      sf_set_string(sound, SF_STR_DATE, tags.date.c_str()) == 0 &&
                      (tags.comment.empty() || sf_set_string(sound, SF_STR_COMMENT, tags.comment.c_str()) == 0);
  // The encoder stays open on this path; the caller closes it, through Discard or CloseEncoder.
  if (!tagged) return Fail(name, sf_strerror(sound));
  return true;
}

bool RecordingFile::CloseEncoder(Io& io, SNDFILE*& sound, const std::string& name) {
  if (sound == nullptr) return true;
  // Closing flushes what the encoder still holds and may call IoWrite, so writeErrno can only be
  // judged afterwards. The descriptor itself stays open for the sync that follows.
  const int result = sf_close(sound);
  sound = nullptr;
  if (io.writeErrno != 0) return FailErrno(name, io.writeErrno);
  if (result != 0) return Fail(name, sf_error_number(result));
  return true;
}

bool RecordingFile::Write(const std::int16_t* samples, std::size_t count) {
  if (m_failed || m_sound == nullptr) return false;
  if (count == 0) return true;
  const sf_count_t written = sf_write_short(m_sound, samples, static_cast<sf_count_t>(count));
  // Samples from a partial write count too. The audio is mono, so samples and frames are the same
  // number.
  if (written > 0) m_frames += static_cast<std::uint64_t>(written);
  if (written == static_cast<sf_count_t>(count)) return true;
  const std::string name = m_dir + "/" + m_day + "/" + m_partName;
  if (m_io.writeErrno != 0) return FailErrno(name, m_io.writeErrno);
  return Fail(name, sf_strerror(m_sound));
}

// Tags sit ahead of the audio, so new ones need a second file, made by decoding the first and
// encoding it again. The first encoder must already be closed, or the file read back would be
// incomplete.
bool RecordingFile::RewriteWithTags(const RecordingTags& tags) {
  const std::string partPath = m_dir + "/" + m_day + "/" + m_partName;
  const std::string otherName = FinalName(m_collision) + ".retag.part";
  const std::string otherPath = m_dir + "/" + m_day + "/" + otherName;
  Io other;
  other.fd = CreateNew(m_dayFd, otherName);
  if (other.fd < 0) return FailErrno(otherPath, errno);

  SNDFILE* sound = nullptr;
  // Encoding left the offset away from the start, and reading shares it.
  bool ok = lseek(m_io.fd, 0, SEEK_SET) == 0;
  SF_INFO readInfo{};
  SNDFILE* source = ok ? sf_open_virtual(&g_virtualIo, SFM_READ, &readInfo, &m_io) : nullptr;
  if (source == nullptr) ok = Fail(partPath, "cannot be read back");
  if (ok) ok = OpenEncoder(other, sound, otherPath, tags);
  // Room for one second of mono audio per pass.
  std::vector<std::int16_t> buffer(static_cast<std::size_t>(kSampleRateHz));
  while (ok) {
    const sf_count_t got = sf_read_short(source, buffer.data(), static_cast<sf_count_t>(buffer.size()));
    if (got <= 0) break;
    if (sf_write_short(sound, buffer.data(), got) != got) {
      ok = other.writeErrno != 0 ? FailErrno(otherPath, other.writeErrno) : Fail(otherPath, sf_strerror(sound));
    }
  }
  if (source != nullptr) sf_close(source);
  // CloseEncoder comes first in the expression so that it runs even after an earlier failure.
  ok = CloseEncoder(other, sound, otherPath) && ok;
  if (ok && fdatasync(other.fd) != 0) ok = FailErrno(otherPath, errno);
  if (!ok) {
    close(other.fd);
    unlinkat(m_dayFd, otherName.c_str(), 0);
    return false;
  }
  // The rewritten file takes the first one's place; the first is removed.
  unlinkat(m_dayFd, m_partName.c_str(), 0);
  close(m_io.fd);
  // The object takes over the new descriptor and name, so if the rename fails, Discard removes the
  // rewritten file.
  m_io.fd = other.fd;
  m_partName = otherName;
  return RenameToFinal(otherName);
}

bool RecordingFile::RenameToFinal(const std::string& from) {
  // Starts at the number claimed in Create and moves on if that final name was taken in the
  // meantime. Clearing m_partName on success leaves Discard nothing to unlink.
  for (; m_collision <= kMaxCollision; ++m_collision) {
    const std::string to = FinalName(m_collision);
    if (renameat2(m_dayFd, from.c_str(), m_dayFd, to.c_str(), RENAME_NOREPLACE) == 0) {
      m_partName.clear();
      return true;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL) return FailErrno(m_dir + "/" + m_day + "/" + to, errno);
    // A file system without a rename that never replaces: a hard link fails on a taken name.
    if (linkat(m_dayFd, from.c_str(), m_dayFd, to.c_str(), 0) == 0) {
      // The link gave the file a second name; the partial one is dropped.
      unlinkat(m_dayFd, from.c_str(), 0);
      m_partName.clear();
      return true;
    }
    if (errno != EEXIST) return FailErrno(m_dir + "/" + m_day + "/" + to, errno);
  }
  m_collision = 1;
  return Fail(m_dir + "/" + m_day + "/" + FinalName(1), "no free name");
}

bool RecordingFile::Finish(const RecordingTags& tags) {
  if (m_done) return !m_failed;
  const std::string partPath = m_dir + "/" + m_day + "/" + m_partName;
  bool ok = !m_failed && CloseEncoder(m_io, m_sound, partPath);
  if (ok) {
    if (tags != m_tags) {
      ok = RewriteWithTags(tags);
    } else {
      // Synced before the rename, so the audio is flushed before the final name appears.
      ok = fdatasync(m_io.fd) == 0 || FailErrno(partPath, errno);
      ok = ok && RenameToFinal(m_partName);
    }
  }
  if (!ok) {
    Discard();
    return false;
  }
  m_done = true;
  CloseAll();
  return true;
}

void RecordingFile::Discard() {
  // The encoder may still write while closing, so this precedes closing the descriptor. The unlink
  // needs the day folder's descriptor, so CloseAll comes last.
  if (m_sound != nullptr) {
    sf_close(m_sound);
    m_sound = nullptr;
  }
  if (!m_partName.empty() && m_dayFd >= 0) unlinkat(m_dayFd, m_partName.c_str(), 0);
  m_partName.clear();
  m_done = true;
  CloseAll();
}

void RecordingFile::CloseAll() noexcept {
  if (m_sound != nullptr) {
    sf_close(m_sound);
    m_sound = nullptr;
  }
  if (m_io.fd >= 0) close(m_io.fd);
  // Resetting to -1 makes a repeated call harmless, as when the destructor follows Finish or
  // Discard.
  m_io.fd = -1;
  if (m_dayFd >= 0) close(m_dayFd);
  m_dayFd = -1;
}

}  // namespace velmora
