// SPDX-License-Identifier: GPL-3.0-or-later
// One recording on real folders: written as NAME.part and renamed when complete, decodable by
// libsndfile and sox with its tags, never overwriting or opening what stands in its place,
// and a folder that is gone, no folder, read-only or full said in words.
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <sndfile.h>

#include "recording/recording_file.h"
#include "recording/recording_test_support.h"
#include "support/test_files.h"

using velmora::RecordingFile;
using velmora::RecordingFormat;
using velmora::RecordingTags;
using namespace velmora::test;

// Takes RecordingFile through its life on temporary folders: CreateIn opens a recording, Write
// feeds it 16-bit samples, and Finish gives it its final name or Discard drops it. Results are
// checked from outside as well, by listing the day's folder and decoding the finished file. A slot
// ending in _data fills a table, and the slot of the same name runs once per row, with QFETCH
// reading that row's columns. Each run makes its own temporary folder, so the tests share no
// files, only the tags and the fixed name CreateIn uses.
Q_DECLARE_METATYPE(RecordingFormat)

namespace {

// The third field, the comment, is empty here, so a test that finishes with a note hands Finish
// other tags than the file was created with.
const RecordingTags kTags{"146520 kHz Tower", "2026-12-18T20:15:03+01:00", ""};

// Gives a null pointer and fills `error` when the recording cannot be created. The day and base
// name are fixed, so two recordings in one folder compete for the same name, which the collision
// tests rely on.
std::unique_ptr<RecordingFile> CreateIn(const QString& dir, RecordingFormat format, std::string& error,
                                        const RecordingTags& tags = kTags) {
  return RecordingFile::Create(dir.toStdString(), "2026-12-18", "201503_146520kHz_Tower", format, tags, error);
}

}  // namespace

class RecordingFileTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void finish_keepsADecodableFileUnderItsName_data() {
    QTest::addColumn<RecordingFormat>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("container");
    // The braces turn libsndfile's enum value into a plain int: QtTest checks the type of each
    // streamed value against its column, and `container` is an int column.
    QTest::newRow("FLAC") << RecordingFormat::Flac << "201503_146520kHz_Tower.flac" << int{SF_FORMAT_FLAC};
    QTest::newRow("WAV") << RecordingFormat::Wav << "201503_146520kHz_Tower.wav" << int{SF_FORMAT_WAV};
  }
  void finish_keepsADecodableFileUnderItsName() {
    QFETCH(RecordingFormat, format);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString day = dir.path() + "/2026-12-18";
    std::string error;
    auto file = CreateIn(dir.path(), format, error);
    QVERIFY2(file, error.c_str());
    const std::vector<std::int16_t> signal = TestSignal(1, 72000);  // 1.5 s
    // The loop hands over full blocks of 4800, so the signal's length has to be a multiple of
    // that: 72000 / 4800 = 15 writes. Another length would read past the end of the vector.
    for (std::size_t at = 0; at < signal.size(); at += 4800) QVERIFY(file->Write(signal.data() + at, 4800));
    // Until it is complete, only the .part is there.
    QCOMPARE(FolderEntries(day), QStringList{name + ".part"});

    QVERIFY2(file->Finish(kTags), file->Error().c_str());
    QCOMPARE(FolderEntries(day), QStringList{name});
    // The path is relative to the folder given to Create, so it starts with the day's folder.
    QCOMPARE(QString::fromStdString(file->RelativePath()), "2026-12-18/" + name);
    QCOMPARE(file->FramesWritten(), std::uint64_t{72000});

    const auto decoded = DecodeWithSndfile(day + "/" + name);
    QVERIFY(decoded.opened);
    QCOMPARE(decoded.sampleRate, 48000);
    QCOMPARE(decoded.channels, 1);
    // libsndfile packs the container and the sample encoding into one int. The type mask leaves
    // FLAC or WAV to compare with the row, the sub mask below leaves the 16-bit PCM part.
    QTEST(static_cast<int>(decoded.format & SF_FORMAT_TYPEMASK), "container");
    QCOMPARE(decoded.format & SF_FORMAT_SUBMASK, static_cast<int>(SF_FORMAT_PCM_16));
    // Both formats keep 16-bit samples without loss, so the decoded audio must match sample by
    // sample, not just nearly.
    QVERIFY(decoded.samples == signal);
    QCOMPARE(decoded.title, kTags.title);
    QCOMPARE(decoded.date, kTags.date);
    bool soxOk = false;
    // A second decoder reads the same file, so that the result does not rest on what libsndfile
    // alone accepts.
    QVERIFY(velmora::test::DecodeWithSox(day + "/" + name, soxOk) == signal);
    QVERIFY(soxOk);
  }

  // The notes learnt at the end (a cut) reach the file even in FLAC, which keeps its tags
  // before the audio; nothing of the rewrite is left behind.
  void finish_withNewNotes_putsThemInTheFile_data() {
    QTest::addColumn<RecordingFormat>("format");
    QTest::newRow("FLAC") << RecordingFormat::Flac;
    QTest::newRow("WAV") << RecordingFormat::Wav;
  }
  // The file is created with an empty comment and finished with a filled one; title and date stay
  // the same. The audio is compared again afterwards, because putting new tags into the file must
  // not change a sample.
  void finish_withNewNotes_putsThemInTheFile() {
    QFETCH(RecordingFormat, format);
    QTemporaryDir dir;
    std::string error;
    auto file = CreateIn(dir.path(), format, error);
    QVERIFY2(file, error.c_str());
    const std::vector<std::int16_t> signal = TestSignal(2, 100000);
    // One call with the whole signal: Write is not tied to blocks of 4800, and 100000 is 20 such
    // blocks and 4000 samples more.
    QVERIFY(file->Write(signal.data(), signal.size()));
    RecordingTags cut = kTags;
    cut.comment = "cut: the recording fell behind";
    QVERIFY2(file->Finish(cut), file->Error().c_str());

    const QString day = dir.path() + "/2026-12-18";
    // This must come before first() below, which needs a list that is not empty; a failed QCOMPARE
    // leaves the slot at once.
    QCOMPARE(FolderEntries(day).size(), 1);
    const auto decoded = DecodeWithSndfile(day + "/" + FolderEntries(day).first());
    QCOMPARE(decoded.comment, cut.comment);
    QCOMPARE(decoded.title, kTags.title);
    QVERIFY(decoded.samples == signal);
  }

  // Covers both ways to give up a recording: an explicit Discard, and destroying the object
  // without calling Finish.
  void discard_leavesNothing() {
    QTemporaryDir dir;
    std::string error;
    {
      auto kept = CreateIn(dir.path(), RecordingFormat::Flac, error);
      QVERIFY(kept);
      const auto signal = TestSignal(3, 4800);
      QVERIFY(kept->Write(signal.data(), signal.size()));
      kept->Discard();
      // `kept` is still alive here, but its file was discarded, so the second recording is created
      // under the same fixed name.
      auto dropped = CreateIn(dir.path(), RecordingFormat::Flac, error);
      QVERIFY(dropped->Write(signal.data(), signal.size()));
    }  // an unfinished file goes with its object
    // Checked only after the inner scope has closed, since it is the destructor of `dropped` that
    // removes its file.
    QCOMPARE(FolderEntries(dir.path() + "/2026-12-18"), QStringList{});
  }

  // Whatever already has the file's name (or its .part's) is left as it is, unopened, and
  // the recording takes the next free name.
  void create_neverTouchesWhatIsThere_takesTheNextName_data() {
    // One name, or several separated by commas; all of them are made with the same `kind`.
    QTest::addColumn<QString>("occupied");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("kept");
    const QString base = QStringLiteral("201503_146520kHz_Tower");
    QTest::newRow("a recording of the same second") << base + ".flac" << "file" << base + "-2.flac";
    // The .flac name itself is free in this row, yet the recording still becomes -2: a taken .part
    // name rules out the final name that belongs to it.
    QTest::newRow("a .part left by a crash") << base + ".flac.part" << "file" << base + "-2.flac";
    QTest::newRow("a FIFO") << base + ".flac" << "fifo" << base + "-2.flac";
    QTest::newRow("a FIFO as the .part") << base + ".flac.part" << "fifo" << base + "-2.flac";
    QTest::newRow("a symbolic link to a file elsewhere") << base + ".flac" << "link" << base + "-2.flac";
    QTest::newRow("a dangling symbolic link as the .part") << base + ".flac.part" << "dangling" << base + "-2.flac";
    // Numbering starts at -2 and goes up until a name is free, so with the plain name and -2 taken
    // the result is -3.
    QTest::newRow("the first two taken") << base + ".flac," + base + "-2.flac" << "file" << base + "-3.flac";
  }
  void create_neverTouchesWhatIsThere_takesTheNextName() {
    QFETCH(QString, occupied);
    QFETCH(QString, kind);
    QTemporaryDir dir, elsewhere;
    const QString day = dir.path() + "/2026-12-18";
    QVERIFY(QDir().mkpath(day));
    const QString target = elsewhere.path() + "/target";
    QVERIFY(WriteFile(target, "keep me"));
    for (const QString& name : occupied.split(QLatin1Char(','))) {
      const QByteArray path = (day + "/" + name).toLocal8Bit();
      if (kind == "file") QVERIFY(WriteFile(day + "/" + name, "keep me"));
      // Opening a FIFO for writing waits until there is a reader, and there is none here, so such
      // an open would hang the test instead of failing it.
      if (kind == "fifo") QCOMPARE(mkfifo(path.constData(), 0600), 0);
      if (kind == "link") QVERIFY(QFile::link(target, day + "/" + name));
      // Creating a file through this link would make `missing` in the other folder, which the last
      // check of this test looks for.
      if (kind == "dangling") QVERIFY(QFile::link(elsewhere.path() + "/missing", day + "/" + name));
    }
    const QStringList before = FolderEntries(day);

    std::string error;
    auto file = CreateIn(dir.path(), RecordingFormat::Flac, error);
    QVERIFY2(file, error.c_str());
    const auto signal = TestSignal(4, 4800);
    QVERIFY(file->Write(signal.data(), signal.size()));
    QVERIFY2(file->Finish(kTags), file->Error().c_str());
    QTEST(QFileInfo(QString::fromStdString(file->FullPath())).fileName(), "kept");

    QStringList expected = before;
    expected << QFileInfo(QString::fromStdString(file->FullPath())).fileName();
    // Lists compare equal only in the same order, so the new name has to be sorted in among the
    // old ones.
    expected.sort();
    QCOMPARE(FolderEntries(day), expected);
    for (const QString& name : occupied.split(QLatin1Char(','))) {
      // Only plain files are read back. Reading a FIFO without a writer would block, and the links
      // are covered by the checks on `target` and `missing` below.
      if (kind == "file") {
        QFile same(day + "/" + name);
        QVERIFY(same.open(QIODevice::ReadOnly));
        QCOMPARE(same.readAll(), QByteArray("keep me"));
      }
    }
    QFile untouched(target);
    QVERIFY(untouched.open(QIODevice::ReadOnly));
    QCOMPARE(untouched.readAll(), QByteArray("keep me"));
    QFile missing(elsewhere.path() + "/missing");
    QVERIFY(!missing.exists());
  }

  // Another recording taking the name while this one was being written: the rename never
  // replaces it.
  void finish_whenTheNameWasTakenMeanwhile_takesTheNextOne() {
    // The name is free at Create and taken only between Write and Finish, so the check made when
    // the recording was created is not enough; Finish has to find the next free name itself.
    QTemporaryDir dir;
    std::string error;
    auto file = CreateIn(dir.path(), RecordingFormat::Wav, error);
    QVERIFY(file);
    const auto signal = TestSignal(5, 4800);
    QVERIFY(file->Write(signal.data(), signal.size()));
    const QString day = dir.path() + "/2026-12-18";
    QVERIFY(WriteFile(day + "/201503_146520kHz_Tower.wav", "first"));
    QVERIFY(file->Finish(kTags));
    // RelativePath must give the name the file really got, not the one planned at Create.
    QCOMPARE(QString::fromStdString(file->RelativePath()), "2026-12-18/201503_146520kHz_Tower-2.wav");
    QFile first(day + "/201503_146520kHz_Tower.wav");
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray("first"));
  }

  // `folder`: what stands where the recordings' folder is; `day`: where its day's folder is.
  void create_refusesWhatIsNoFolder_withTheReason_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("reasonAbout");  // which path the message names
    QTest::addColumn<QString>("reason");
    QTest::newRow("the folder is gone") << "missing" << "" << "dir" << "No such file or directory";
    QTest::newRow("a FIFO as the folder") << "fifo" << "" << "dir" << "Not a directory";
    QTest::newRow("a device as the folder") << "device" << "" << "dir" << "Not a directory";
    QTest::newRow("a file as the folder") << "file" << "" << "dir" << "Not a directory";
    QTest::newRow("a FIFO as the day's folder") << "folder" << "fifo" << "day" << "Not a directory";
    QTest::newRow("a file as the day's folder") << "folder" << "file" << "day" << "Not a directory";
  }
  void create_refusesWhatIsNoFolder_withTheReason() {
    QFETCH(QString, folder);
    QFETCH(QString, day);
    QFETCH(QString, reasonAbout);
    QFETCH(QString, reason);
    QTemporaryDir scratch;
    QString dir = scratch.path() + "/recordings";
    // For "missing" none of these branches applies, so nothing stands at `dir`. The `day` branches
    // further down need a real folder and are used only with "folder".
    if (folder == "fifo") QCOMPARE(mkfifo(dir.toLocal8Bit().constData(), 0600), 0);
    if (folder == "device") dir = QStringLiteral("/dev/null");
    if (folder == "file") QVERIFY(WriteFile(dir, "x"));
    if (folder == "folder") QVERIFY(QDir().mkpath(dir));
    const QString dayPath = dir + "/2026-12-18";
    if (day == "fifo") QCOMPARE(mkfifo(dayPath.toLocal8Bit().constData(), 0600), 0);
    if (day == "file") QVERIFY(WriteFile(dayPath, "x"));

    std::string error;
    QVERIFY(!CreateIn(dir, RecordingFormat::Flac, error));
    const QString named = reasonAbout == "dir" ? dir : dayPath;
    // The whole message is compared: the path that is at fault, then the system's reason in
    // brackets.
    QCOMPARE(QString::fromStdString(error), named + " (" + reason + ")");
  }

  void create_saysAReadOnlyFolder() {
    QTemporaryDir scratch;
    QString why;
    QString expected = QStringLiteral("Read-only file system");
    if (!velmora::test::MountSmallFolder(scratch.path(), 1 << 20, true, why)) {
      // Without mounting, a folder without write permission says the same to a user.
      if (geteuid() == 0) QSKIP(qPrintable(why));
      QVERIFY(QFile::setPermissions(scratch.path(), QFile::ReadOwner | QFile::ExeOwner));
      expected = QStringLiteral("Permission denied");
    }
    std::string error;
    QVERIFY(!CreateIn(scratch.path(), RecordingFormat::Flac, error));
    // The recordings' folder itself exists, so the message names the day's folder, the first thing
    // that has to be made inside it.
    QCOMPARE(QString::fromStdString(error), scratch.path() + "/2026-12-18 (" + expected + ")");
  }

  // A folder that fills up while recording: said in words, and neither the .part nor a file
  // that looks whole is left.
  void finish_saysAFullFolder_andLeavesNoFile_data() {
    QTest::addColumn<RecordingFormat>("format");
    QTest::newRow("FLAC") << RecordingFormat::Flac;
    QTest::newRow("WAV") << RecordingFormat::Wav;
  }
  void finish_saysAFullFolder_andLeavesNoFile() {
    QFETCH(RecordingFormat, format);
    QTemporaryDir scratch;
    QString why;
    if (!velmora::test::MountSmallFolder(scratch.path(), 256 * 1024, false, why)) QSKIP(qPrintable(why));
    std::string error;
    auto file = CreateIn(scratch.path(), format, error);
    QVERIFY2(file, error.c_str());
    const auto signal = TestSignal(6, 480000);  // 10 s, far more than fits
    bool written = true;
    // Stops at the first failed write. The signal is 960000 bytes as raw samples, against a folder
    // of 262144.
    for (std::size_t at = 0; at < signal.size() && written; at += 4800) written = file->Write(signal.data() + at, 4800);
    const bool finished = file->Finish(kTags);
    // Either call may be the one that fails, as data can be held back in buffers and reach the
    // disk only in Finish. Finish is called after a failed Write too, and must still leave no
    // file.
    QVERIFY(!written || !finished);
    QVERIFY2(QString::fromStdString(file->Error()).endsWith(" (No space left on device)"), file->Error().c_str());
    QCOMPARE(FolderEntries(scratch.path() + "/2026-12-18"), QStringList{});
  }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include below belongs here
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(RecordingFileTest)
#include "tst_recording_file.moc"
