// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One recording on disk: written under a temporary name, given its own name when complete.

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "recording/recording_name.h"

namespace velmora {

// A 48000 Hz mono 16-bit FLAC or WAV file in DIR/DAY/, written as NAME.part and renamed to
// NAME (BASE.flac, or BASE-2.flac, BASE-3.flac ... when the name is taken) once complete, so a
// crash never leaves a half file that looks whole. Nothing is ever overwritten or opened where
// it stands: the .part is made new (O_EXCL), the rename never replaces, and a FIFO, device or
// anything else in a name's place only makes that name taken. A FIFO or device where DIR or
// DAY should be is refused without being opened for blocking.
//
// Failures give a reason in words from the system's error ("No space left on device",
// "Read-only file system") with the path it concerns: "PATH (reason)".
//
// Calls block on the disk: use it on a worker thread, never on the window's. One thread at a
// time. Destroying an unfinished file discards it.
class RecordingFile {
 public:
  // Opens DIR/DAY/BASE[-n].EXT.part for the first n from 1 up to 999 at which both that and
  // the final name are free, making DAY when it is missing. The tags go into the file now.
  // nullptr with `error` set when DIR is not a writable folder or nothing could be made.
  static std::unique_ptr<RecordingFile> Create(const std::string& dir, const std::string& day,
                                               const std::string& baseName, RecordingFormat format,
                                               const RecordingTags& tags, std::string& error);
  ~RecordingFile();
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  // Appends samples. False (and Error() set) when they did not all reach the file; the file is
  // then no good and Finish fails too.
  bool Write(const std::int16_t* samples, std::size_t count);
  std::uint64_t FramesWritten() const noexcept { return m_frames; }

  // Completes the file: with `tags` other than those it was made with, the audio is written
  // again into a second temporary file that carries them (FLAC keeps its tags before the
  // audio); then the data is flushed to disk and the file renamed to its final name, the next
  // free one if that was taken meanwhile. False with Error() set when any of it failed; the
  // temporary files are removed then.
  bool Finish(const RecordingTags& tags);
  // Removes the temporary file; nothing is kept.
  void Discard();

  // "DAY/NAME": the name finally kept (after Finish) or intended.
  std::string RelativePath() const { return m_day + "/" + FinalName(m_collision); }
  // "DIR/DAY/NAME"
  std::string FullPath() const { return m_dir + "/" + RelativePath(); }
  const std::string& Error() const noexcept { return m_error; }

  // The file's descriptor seen through libsndfile's virtual I/O, keeping the system's error of
  // a failed write. Public for the callbacks only.
  struct Io {
    int fd = -1;
    int writeErrno = 0;
  };

 private:
  RecordingFile(std::string dir, std::string day, std::string baseName, RecordingFormat format);
  std::string FinalName(int collision) const;
  bool Fail(const std::string& name, const std::string& reason);
  bool FailErrno(const std::string& name, int error);
  // Opens libsndfile on `io` for writing with `tags`; false with Error() set.
  bool OpenEncoder(Io& io, SNDFILE*& sound, const std::string& name, const RecordingTags& tags);
  bool CloseEncoder(Io& io, SNDFILE*& sound, const std::string& name);
  bool RewriteWithTags(const RecordingTags& tags);
  bool RenameToFinal(const std::string& from);
  void CloseAll() noexcept;

  std::string m_dir, m_day, m_base;
  RecordingFormat m_format;
  int m_collision = 1;
  // The temporary file that is ours to remove, "" when there is none (any more).
  std::string m_partName;
  int m_dayFd = -1;
  Io m_io;
  SNDFILE* m_sound = nullptr;
  RecordingTags m_tags;
  std::uint64_t m_frames = 0;
  bool m_failed = false;
  bool m_done = false;
  std::string m_error;
};

}  // namespace velmora
