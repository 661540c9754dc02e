// SPDX-License-Identifier: GPL-3.0-or-later
// The hits file on real files in a temporary folder.
#include <QtTest>

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <chrono>
#include <functional>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "hits/hit_csv_file.h"
#include "hits/hits_file_target.h"
#include "small_folder.h"
#include "writer/file_writer.h"
#include "support/test_files.h"

using velmora::Hit;
using velmora::HitCsvFile;
using velmora::LocalTimestamp;
using namespace velmora::test;

namespace {

// 2026-12-18 20:15:03 at UTC+01:00.
constexpr std::int64_t kWinterEvening = 1797621303000;

// The default began, with the offset of 3600 seconds, is what makes expected rows start with
// 2026-12-18T20:15:03+01:00. Channel, recording and block length stay at the defaults of Hit, so
// 23 blocks come out as 2.3 seconds and the last two fields are empty.
Hit MakeHit(std::int32_t frequencyKHz, std::int32_t peak, std::int64_t blocks,
            LocalTimestamp began = {kWinterEvening, 3600}) {
  Hit hit;
  hit.began = began;
  hit.frequencyKHz = frequencyKHz;
  hit.peak = peak;
  hit.blocks = blocks;
  return hit;
}

// What a non-blocking read end holds now.
QByteArray ReadAvailable(int fd) {
  QByteArray all;
  char buffer[4096];
  // The descriptor must be non-blocking. The loop ends when read returns 0 because no writer is
  // left, or -1 because the pipe is empty for now, so an empty result does not tell the two apart.
  // On a blocking descriptor the last read would wait for more data.
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, n);
  return all;
}

// QDir::System is needed for FIFOs and device nodes to be listed at all. Sorting by name lets the
// result be compared with a fixed list.
QStringList FolderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// Qt Test runs each private slot as a test and pairs it with the slot of the same name ending in
// _data, once for each row. The tests go from formatting single fields and lines, through
// appending to files and pipes, to the export. Those that touch the disk make their own temporary
// folder, so no files are shared between rows.
class HitCsvFileTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The same instant, 19:15:03 UTC, is written with three offsets, so a row shows local time and
  // the offset that leads back to UTC. The two commas at the end of each expected line are the
  // empty channel and recording fields.
  void hitCsvLine_writesEveryField_data() {
    QTest::addColumn<qint64>("msSinceEpoch");
    QTest::addColumn<int>("offsetSeconds");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("peak");
    QTest::addColumn<qint64>("blocks");
    QTest::addColumn<QString>("expected");

    QTest::newRow("east of Greenwich") << qint64(kWinterEvening) << 3600 << 433030 << 20000
                                       << qint64(23) << "2026-12-18T20:15:03+01:00,433030,20000,2.3,,";
    // The offset is -(10800 + 1800) = -12600 seconds, written as -03:30, and 19:15:03 less three
    // and a half hours is 15:45:03. The sign has to apply to hours and minutes together.
    QTest::newRow("west, with half hours") << qint64(kWinterEvening) << -(3 * 3600 + 1800) << 5
                                           << 1025 << qint64(1)
                                           << "2026-12-18T15:45:03-03:30,5,1025,0.1,,";
    // An offset of zero is written as +00:00, not as Z. The negative frequency and a peak one
    // above the 16-bit signed maximum must pass through as plain numbers, and 36000 blocks of 100
    // ms give 3600.0 without a thousands separator.
    QTest::newRow("UTC has an offset too") << qint64(kWinterEvening) << 0 << -12 << 32768
                                           << qint64(36000) << "2026-12-18T19:15:03+00:00,-12,32768,3600.0,,";
  }
  void hitCsvLine_writesEveryField() {
    // QFETCH needs exactly the type the column was added with, which is why the rows wrap their
    // numbers in qint64.
    QFETCH(qint64, msSinceEpoch);
    QFETCH(int, offsetSeconds);
    QFETCH(int, frequency);
    QFETCH(int, peak);
    QFETCH(qint64, blocks);
    QFETCH(QString, expected);
    QCOMPARE(velmora::HitCsvLine(MakeHit(frequency, peak, blocks, {msSinceEpoch, offsetSeconds})),
             expected);
  }

  // A hit's seconds are its blocks times their length: tenths at the usual 100 ms blocks,
  // hundredths at the shorter step times, an odd number of 25 ms blocks rounded half up.
  void hitCsvLine_writesTheDuration_inTheStepTimesDecimals_data() {
    // The number of decimals follows the block length, not the value: 20 blocks of 50 ms are
    // exactly one second and still give 1.00.
    QTest::addColumn<qint64>("blocks");
    QTest::addColumn<qint64>("blockMs");
    QTest::addColumn<QString>("seconds");
    QTest::newRow("100 ms: 23 blocks") << qint64(23) << qint64(100) << "2.3";
    QTest::newRow("50 ms: 47 blocks") << qint64(47) << qint64(50) << "2.35";
    QTest::newRow("50 ms: one block") << qint64(1) << qint64(50) << "0.05";
    QTest::newRow("50 ms: whole seconds keep two decimals") << qint64(20) << qint64(50) << "1.00";
    // One block is 0.025 s, exactly halfway between two hundredths, and goes up to 0.03. In the
    // same way 93 blocks are 2.325 s and give 2.33, while 4 blocks are exactly 0.10 and need no
    // rounding.
    QTest::newRow("25 ms: one block rounds up") << qint64(1) << qint64(25) << "0.03";
    QTest::newRow("25 ms: 93 blocks") << qint64(93) << qint64(25) << "2.33";
    QTest::newRow("25 ms: 4 blocks") << qint64(4) << qint64(25) << "0.10";
    QTest::newRow("25 ms: an hour") << qint64(144000) << qint64(25) << "3600.00";
  }
  void hitCsvLine_writesTheDuration_inTheStepTimesDecimals() {
    QFETCH(qint64, blocks);
    QFETCH(qint64, blockMs);
    QFETCH(QString, seconds);
    Hit hit = MakeHit(433030, 20000, blocks);
    // The block length travels with the hit itself, so HitCsvLine needs no other setting to choose
    // the decimals.
    hit.blockMs = blockMs;
    QCOMPARE(velmora::HitCsvLine(hit), "2026-12-18T20:15:03+01:00,433030,20000," + seconds + ",,");
  }

  void csvField_quotesOnlyWhatNeedsIt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "433030" << "433030";
    QTest::newRow("comma") << "a,b" << "\"a,b\"";
    // Inside a quoted field each quote is written twice, and one more pair encloses the whole, so
    // the text ends in three quotes here.
    QTest::newRow("quote doubled") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
    QTest::newRow("line break") << "a\nb" << "\"a\nb\"";
    // An empty text gives an empty field, not a pair of quotes; the expected rows of the other
    // tests rely on this for hits without a channel.
    QTest::newRow("empty") << "" << "";
  }
  void csvField_quotesOnlyWhatNeedsIt() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(velmora::CsvField(text), expected);
  }

  // A channel's name is the user's text: whatever it holds, the line keeps its six fields.
  void hitCsvLine_quotesTheChannelName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("field");
    QTest::newRow("none") << "" << "";
    QTest::newRow("plain") << "Gate opener" << "Gate opener";
    QTest::newRow("comma") << "Tower, north" << "\"Tower, north\"";
    QTest::newRow("quotes") << "\"Bob\"'s" << "\"\"\"Bob\"\"'s\"";
    // The line break is kept inside the quotes, so one hit can take up more than one physical line
    // of the file.
    QTest::newRow("line breaks") << "two\r\nlines" << "\"two\r\nlines\"";
    QTest::newRow("not ASCII") << "R\u00e9p\u00e9teur \u00b7 \u65e5\u672c" << "R\u00e9p\u00e9teur \u00b7 \u65e5\u672c";
    // Nothing more is done to a leading "=": no field of the hits is changed for spreadsheets.
    QTest::newRow("formula-like") << "=1+1" << "=1+1";
  }
  void hitCsvLine_quotesTheChannelName() {
    QFETCH(QString, name);
    QFETCH(QString, field);
    Hit hit = MakeHit(433030, 20000, 23);
    hit.channel = name;
    QCOMPARE(velmora::HitCsvLine(hit), "2026-12-18T20:15:03+01:00,433030,20000,2.3," + field + ",");
    // The fields are checked one by one as well as in the joined line: HitCsvFields must return
    // them already quoted, because the channel is compared with its quoted form.
    const std::vector<std::string> fields = velmora::HitCsvFields(hit);
    QCOMPARE(fields.size(), std::size(velmora::kHitCsvColumns));
    const std::vector<std::string> names = velmora::HitCsvColumnNames();
    // The position is looked up by name, so this check holds wherever the channel stands, as long
    // as HitCsvColumnNames and HitCsvFields keep the same order.
    const auto channel = std::find(names.begin(), names.end(), "channel") - names.begin();
    QCOMPARE(QString::fromStdString(fields[static_cast<std::size_t>(channel)]), field);
  }

  // The recording column names a kept file by its place in the recordings folder, and nothing
  // while the hit was not recorded, its file not kept or not finished yet.
  void hitCsvLine_namesTheRecording_data() {
    // Two flags make the states: without recorded the hit has no slot at all, without known the
    // slot has no answer yet, and known with an empty path means that no file was kept. The first
    // three rows must all give an empty field.
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("field");
    QTest::newRow("not recorded") << false << false << "" << "";
    QTest::newRow("still being written") << true << false << "" << "";
    QTest::newRow("not kept") << true << true << "" << "";
    QTest::newRow("kept") << true << true << "2026-12-18/201503_433030kHz.flac"
                          << "2026-12-18/201503_433030kHz.flac";
    // The path goes through the same quoting as the channel, so a comma taken over from a channel
    // name cannot split the row.
    QTest::newRow("kept, a comma in the channel's part")
        << true << true << "2026-12-18/201503_433030kHz_Gate,yard.flac"
        << "\"2026-12-18/201503_433030kHz_Gate,yard.flac\"";
  }
  void hitCsvLine_namesTheRecording() {
    QFETCH(bool, recorded);
    QFETCH(bool, known);
    QFETCH(QString, relativePath);
    QFETCH(QString, field);
    Hit hit = MakeHit(433030, 20000, 23);
    hit.channel = QStringLiteral("Gate");
    // When the hit was not recorded the pointer stays null, so HitCsvLine has to cope with a hit
    // that has no slot.
    if (recorded) {
      hit.recording = std::make_shared<velmora::HitRecordingSlot>();
      velmora::HitRecordingSlot::Value value;
      value.known = known;
      value.relativePath = relativePath.toStdString();
      // The full path is filled in only to differ from the relative one: if the line used it,
      // /recordings/ would show up in the field and the comparison would fail.
      value.fullPath = "/recordings/" + value.relativePath;
      hit.recording->Set(value);
    }
    QCOMPARE(velmora::HitCsvLine(hit), "2026-12-18T20:15:03+01:00,433030,20000,2.3,Gate," + field);
  }

  // Each target as the program meets it: through the real writer's thread, two hits, with what
  // ends up at the path and on stderr.
  void hitsFile_keepsEveryLineWhole_orRefusesTheTarget_data() {
    QTest::addColumn<QString>("target");
    // For the symlink row too, this is what the file holds at the start, there the file the link
    // points to.
    QTest::addColumn<QByteArray>("before");       // a regular file's content, for "regular"
    QTest::addColumn<QByteArray>("expected");     // the file's content after; "" when none
    QTest::addColumn<QString>("reason");          // the stderr line's reason; "" when none

    const QByteArray header = "began,frequency_khz,peak,seconds,channel,recording\n";
    // These are the two rows the test appends, in the default columns: 23 blocks with a channel
    // give 2.3 and Gate, 5 blocks without one give 0.5 and an empty field.
    const QByteArray lines = "2026-12-18T20:15:03+01:00,433030,20000,2.3,Gate,\n"
                             "2026-12-18T20:15:03+01:00,433090,4000,0.5,,\n";
    QTest::newRow("made new") << "new" << QByteArray() << header + lines << "";
    QTest::newRow("regular with rows") << "regular" << header + "earlier run\n" << header + "earlier run\n" + lines << "";
    // The missing line end must be added before the first new row, or that row would be glued to
    // the user's last one.
    QTest::newRow("last row has no line end")
        << "regular" << header + "user row" << header + "user row\n" + lines << "";
    // A file begun before it had a channel column, or with the user's own columns, keeps its
    // columns: each row fills the names it shares, leaves the others empty.
    QTest::newRow("older header without channel")
        << "regular" << QByteArray("began,frequency_khz,peak,seconds\nearlier\n")
        << QByteArray("began,frequency_khz,peak,seconds\nearlier\n"
                      "2026-12-18T20:15:03+01:00,433030,20000,2.3\n"
                      "2026-12-18T20:15:03+01:00,433090,4000,0.5\n")
        << "";
    QTest::newRow("header with a channel but no recording column")
        << "regular" << QByteArray("began,frequency_khz,peak,seconds,channel\n")
        << QByteArray("began,frequency_khz,peak,seconds,channel\n"
                      "2026-12-18T20:15:03+01:00,433030,20000,2.3,Gate\n"
                      "2026-12-18T20:15:03+01:00,433090,4000,0.5,\n")
        << "";
    // Names are matched without their quotes and the blanks around them, the unknown note column
    // is left empty, and began and peak are dropped because the header has no place for them. The
    // header keeps its CRLF while new rows end in a plain line feed.
    QTest::newRow("own order, a column of the user's, quoted names, CRLF")
        << "regular" << QByteArray("\"channel\",note,frequency_khz , seconds\r\n")
        << QByteArray("\"channel\",note,frequency_khz , seconds\r\nGate,,433030,2.3\n,,433090,0.5\n") << "";
    // With no column names to follow, rows use the default columns, and no header is put in the
    // middle of a file that already has content.
    QTest::newRow("first line is no header")
        << "regular" << QByteArray("433000 something\n") << "433000 something\n" + lines << "";
    // A file that exists but holds nothing is treated like a new one and gets the header.
    QTest::newRow("empty regular file") << "regular" << QByteArray("") << header + lines << "";
    QTest::newRow("symlink to a regular file") << "symlink" << header << header + lines << "";
    // From here on the targets are refused: a reason is given and expected stays empty, which
    // makes the test skip the content comparison.
    QTest::newRow("folder missing") << "missing folder" << QByteArray() << QByteArray() << "No such file or directory";
    QTest::newRow("directory") << "directory" << QByteArray() << QByteArray()
                               << "a directory, not a regular file or a pipe";
    QTest::newRow("FIFO without a reader") << "fifo" << QByteArray() << QByteArray() << "no program reads the FIFO";
    QTest::newRow("device node") << "device" << QByteArray() << QByteArray()
                                 << "a character device, not a regular file or a pipe";
    QTest::newRow("symlink to a device node") << "symlink to device" << QByteArray() << QByteArray()
                                              << "a character device, not a regular file or a pipe";
  }
  void hitsFile_keepsEveryLineWhole_orRefusesTheTarget() {
    QFETCH(QString, target);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, expected);
    QFETCH(QString, reason);

    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("hits.csv"));
    // Only the symlink row makes this differ from path; reading the real file shows that the lines
    // went through the link.
    QString written = path;  // where the lines land
    if (target == "regular") {
      QVERIFY(WriteFile(path, before));
    } else if (target == "symlink") {
      written = folder.filePath(QStringLiteral("real.csv"));
      QVERIFY(WriteFile(written, before));
      QVERIFY(QFile::link(written, path));
    } else if (target == "missing folder") {
      path = folder.filePath(QStringLiteral("no-such-folder/hits.csv"));
    } else if (target == "directory") {
      QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("hits.csv")));
    } else if (target == "fifo") {
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (target == "device" || target == "symlink to device") {
      // A private twin of /dev/null: writes to it would vanish without a trace.
      const QString node = folder.filePath(QStringLiteral("null"));
      // Making a device node needs privileges an ordinary user lacks, so the row is skipped rather
      // than failed. The node lies in the temporary folder, so the system's own device is not at
      // risk if the code replaces its target.
      if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("device nodes can only be made as root");
      if (target == "device") QVERIFY(QFile::rename(node, path));
      else QVERIFY(QFile::link(node, path));
    }
    const bool refused = !reason.isEmpty();

    std::ostringstream messages;
    {
      // The inner scope ends the file before the writer, as locals are destroyed in reverse order,
      // and both before messages is read below. The stream is declared outside because both may
      // still use it until then.
      velmora::FileWriter writer;
      HitCsvFile file(path, messages, writer);
      QStringList changes;
      file.SetWritableChanged([&changes](bool writable) { changes << (writable ? "writable" : "not writable"); });
      file.CheckWritable();
      // The condition matters for the row "new" only: for other targets something may already
      // stand at the path.
      QVERIFY2(!QFileInfo::exists(path) || target != "new", "checking must not create the file");
      Hit named = MakeHit(433030, 20000, 23);
      named.channel = QStringLiteral("Gate");
      file.Append(named);
      file.Append(MakeHit(433090, 4000, 5));
      // The lines are written on the writer's thread, so the state, the notices and the file may
      // be looked at only after Drain has returned true.
      QVERIFY(Drain(writer));
      QCOMPARE(file.Writable(), !refused);
      // The file counts as writable from the start, so a good target causes no notice. A refused
      // one causes exactly one, although the check and both appends meet the same obstacle.
      QCOMPARE(changes, refused ? QStringList{"not writable"} : QStringList{});
    }
    const std::string said = messages.str();
    if (refused) {
      // The whole text is compared, which also shows that the message is printed once and not
      // again for each hit.
      QCOMPARE(QString::fromStdString(said), QStringLiteral("velmora: hits file not writable: %1 (%2)\n").arg(path, reason));
    } else {
      QCOMPARE(QString::fromStdString(said), QString());
    }
    if (!expected.isEmpty()) QCOMPARE(ReadAll(written), expected);
    if (target == "directory") QVERIFY(QDir(path).isEmpty());
    if (target == "fifo" || target == "device") {
      // lstat looks at the entry itself, so a regular file or a link put in place of the FIFO or
      // the device would be noticed.
      struct stat status {};
      QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
      QVERIFY(target == "fifo" ? S_ISFIFO(status.st_mode) : S_ISCHR(status.st_mode));
    }
  }

  void hitsFile_isMadeAgainWithHeader_whenDeletedWhileRunning() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hits.csv"));
    std::ostringstream messages;
    velmora::FileWriter writer;
    HitCsvFile file(path, messages, writer);
    file.Append(MakeHit(433030, 20000, 23));
    // The first hit must be on disk before the file is removed; otherwise the removal could come
    // first and the second append would not meet a deleted file.
    QVERIFY(Drain(writer));
    QVERIFY(QFile::remove(path));
    file.Append(MakeHit(433090, 4000, 5));
    QVERIFY(Drain(writer));
    // The first row is gone with the deleted file and is not written again. The second must reach
    // a new file at the path, not the removed one through a descriptor still open, and a new file
    // starts with the header.
    QCOMPARE(ReadAll(path), QByteArray("began,frequency_khz,peak,seconds,channel,recording\n"
                                       "2026-12-18T20:15:03+01:00,433090,4000,0.5,,\n"));
    QCOMPARE(messages.str(), std::string());
  }

  void hitsFile_writesAgain_whenPathBecomesWritable() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("later/hits.csv"));
    std::ostringstream messages;
    velmora::FileWriter writer;
    HitCsvFile file(path, messages, writer);
    QStringList changes;
    file.SetWritableChanged([&changes](bool writable) { changes << (writable ? "writable" : "not writable"); });
    // The folder "later" does not exist yet, so this hit cannot be written. It is lost and not
    // kept for later: the file at the end holds the second hit only.
    file.Append(MakeHit(433030, 20000, 23));
    QVERIFY(Drain(writer));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("later")));
    file.Append(MakeHit(433090, 4000, 5));
    QVERIFY(Drain(writer));
    QVERIFY(file.Writable());
    // One notice for each change of state, in this order, so a listener can show the trouble and
    // take it back.
    QCOMPARE(changes, (QStringList{"not writable", "writable"}));
    QCOMPARE(ReadAll(path), QByteArray("began,frequency_khz,peak,seconds,channel,recording\n"
                                       "2026-12-18T20:15:03+01:00,433090,4000,0.5,,\n"));
  }

  // A path from the command line reaches the terminal only escaped.
  void notWritableMessage_escapesThePath() {
    QTemporaryDir folder;
    // The folder x is missing, so Check must fail and print the path. The file name holds an
    // escape sequence, a bell and a line feed, which a terminal would act on if they came through
    // raw.
    const QString path = folder.filePath(QStringLiteral("x/\x1b]0;T\a\n.csv"));
    std::ostringstream messages;
    velmora::HitsFileTarget target(QFile::encodeName(path).toStdString(), messages);
    QVERIFY(!target.Check());
    const std::string said = messages.str();
    // The one line feed allowed is the end of the message; the one in the path must appear as
    // \x0a.
    QCOMPARE(std::count(said.begin(), said.end(), '\n'), 1);
    QVERIFY2(said.find('\x1b') == std::string::npos && said.find('\a') == std::string::npos, said.c_str());
    QVERIFY2(said.find("x/\\x1b]0;T\\x07\\x0a.csv (No such file or directory)\n") != std::string::npos, said.c_str());
  }

  // A pipe the user gave (--hits >(cmd)) or a FIFO with a reader: the header once for the run,
  // a line that does not fit dropped and said once, and a reader that went away neither ends
  // the program (SIGPIPE) nor hangs it.
  void hitsPipe_getsHeaderOnce_dropsWhatDoesNotFit_andSurvivesItsReader_data() {
    QTest::addColumn<bool>("named");
    QTest::newRow("anonymous pipe, as >(cmd) gives it") << false;
    QTest::newRow("FIFO with a reader") << true;
  }
  void hitsPipe_getsHeaderOnce_dropsWhatDoesNotFit_andSurvivesItsReader() {
    QFETCH(bool, named);
    QTemporaryDir folder;
    int readEnd = -1;
    int writeEnd = -1;
    QString path;
    if (named) {
      path = folder.filePath(QStringLiteral("hits.fifo"));
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
      // A non-blocking open for reading succeeds at once even without a writer. It has to come
      // before the target is used, since a FIFO nobody reads is refused.
      readEnd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
      QVERIFY(readEnd >= 0);
    } else {
      int ends[2];
      QCOMPARE(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
      readEnd = ends[0];
      writeEnd = ends[1];
      // The path names a descriptor of this very process, so writeEnd has to stay open for as long
      // as the target may open the path.
      path = QStringLiteral("/dev/fd/%1").arg(writeEnd);
    }
    std::ostringstream messages;
    velmora::HitsFileTarget target(QFile::encodeName(path).toStdString(), messages);
    // On the writer's thread, as the program does: SIGPIPE is blocked there.
    velmora::FileWriter writer;
    // Runs the work on the writer's thread and hands its result back. False means that the work
    // failed or that Drain did; the result is a local captured by reference, so it is read only
    // once Drain has returned true.
    const auto onWriter = [&writer](const std::function<bool()>& work) {
      bool result = false;
      return Drain(writer, [&] { result = work(); }) && result;
    };
    const auto append = [&](const std::string& line) { return onWriter([&] { return target.Append({line}); }); };
    QVERIFY(onWriter([&] { return target.Check(); }));
    QVERIFY(append("line one"));
    QVERIFY(append("line two"));
    // Check and the first two appends together must yield a single header, and it comes before the
    // first line.
    QCOMPARE(ReadAvailable(readEnd), QByteArray("began,frequency_khz,peak,seconds,channel,recording\nline one\nline two\n"));

    // Fill the pipe up: the next lines do not fit and are dropped, said once.
    const int pipeFd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    QVERIFY(pipeFd >= 0);
    const std::string filler(4096, 'f');
    // The descriptor is non-blocking, so the loop ends with a failed write once the pipe is full;
    // a blocking one would hang here, as nothing is reading.
    while (::write(pipeFd, filler.data(), filler.size()) > 0) {
    }
    // A dropped line still counts as success: the target stays writable and Append returns true,
    // so a slow reader is not mistaken for a broken target. The second drop adds no further
    // message.
    QVERIFY(append("dropped one"));
    QVERIFY(append("dropped two"));
    QVERIFY(target.Writable());
    QCOMPARE(QString::fromStdString(messages.str()),
             QStringLiteral("velmora: hits pipe full, a hit was dropped: %1 (hits are dropped while its reader does not keep up)\n").arg(path));
    // Emptying the pipe ends on an empty read and not at end of file, because pipeFd still holds a
    // write end open.
    while (!ReadAvailable(readEnd).isEmpty()) {
    }
    QVERIFY(append("line three"));
    // Neither the header nor any part of the dropped lines may turn up after the gap.
    QCOMPARE(ReadAvailable(readEnd), QByteArray("line three\n"));

    // A line longer than the pipe holds (a long channel name) arrives whole while it is read.
    const std::string longLine(200 * 1024, 'n');
    QByteArray arrived;
    // The line is larger than a pipe's usual capacity, so somebody must read while it is written.
    // The thread fills arrived without a lock, which works because the test looks at it only after
    // wait. Should the append fail and the test return early, the future's destructor waits for
    // the thread, and the time limit bounds that wait.
    auto reading = std::async(std::launch::async, [&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!arrived.endsWith('\n') && std::chrono::steady_clock::now() < until) {
        arrived += ReadAvailable(readEnd);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    QVERIFY(append(longLine));
    reading.wait();
    QCOMPARE(arrived, QByteArray::fromStdString(longLine + "\n"));

    // The reader ends: this process lives on and says so.
    ::close(readEnd);
    // Clearing the stream drops the earlier message about the full pipe, so the comparison below
    // sees only what is said about the ended reader.
    messages.str(std::string());
    // With the last read end closed a write fails with EPIPE and raises SIGPIPE, so this append
    // has to go through the writer's thread, where the signal is blocked. Unlike a full pipe, this
    // makes Append return false.
    QVERIFY(!append("after the reader"));
    QCOMPARE(QString::fromStdString(messages.str()),
             QStringLiteral("velmora: hits file not writable: %1 (the program reading the pipe has ended)\n").arg(path));
    ::close(pipeFd);
    if (writeEnd >= 0) ::close(writeEnd);
  }

  // A small file system filled up: a line that only partly fits is cut back, the reason is in
  // words, and once there is room again the line end the user's row lacked comes first.
  void hitsFile_isCutBackToWholeLines_whenTheFileSystemIsFull() {
    QTemporaryDir scratch;
    const QString mountPoint = scratch.filePath(QStringLiteral("small"));
    QVERIFY(QDir(scratch.path()).mkdir(QStringLiteral("small")));
    QString why;
    // Before the writer's thread starts, so that it sees the mount too.
    if (!velmora::test::MountSmallFolder(mountPoint, 16 * 1024, false, why)) QSKIP(qPrintable(why));
    // Declared after scratch, the guard runs before the temporary folder is removed. MNT_DETACH
    // takes the mount away even if something in it is still in use.
    const auto unmount = qScopeGuard([&mountPoint] { ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH); });
    const QString path = mountPoint + QStringLiteral("/hits.csv");
    // The user's file fills its page all but 10 bytes and ends without a line end.
    QByteArray before = "began,frequency_khz,peak,seconds\n";
    // The header takes 33 bytes, so 4053 are added and the file ends at 4086. The next row needs
    // 44 bytes with the missing line end, so it cannot fit into the 10 that are left and needs a
    // new page.
    before += QByteArray(4096 - 10 - before.size(), 'x');
    QVERIFY(WriteFile(path, before));
    const QString filler = mountPoint + QStringLiteral("/filler");
    {
      QFile fill(filler);
      QVERIFY(fill.open(QIODevice::WriteOnly));
      const QByteArray page(4096, 'f');
      // The flush pushes each page out of the QFile buffer, so that a full file system shows up
      // here and the filler really takes the remaining space.
      while (fill.write(page) == page.size() && fill.flush()) {
      }
    }
    std::ostringstream messages;
    velmora::FileWriter writer;
    HitCsvFile file(path, messages, writer);
    file.Append(MakeHit(433030, 20000, 23));
    file.Append(MakeHit(433090, 4000, 5));
    QVERIFY(Drain(writer));
    // Up to 10 bytes of the row could still go into the last page; whatever was written must be
    // taken back, including the added line end.
    QCOMPARE(ReadAll(path), before);
    QVERIFY(!file.Writable());
    QCOMPARE(QString::fromStdString(messages.str()),
             QStringLiteral("velmora: hits file not writable: %1 (No space left on device)\n").arg(path));

    QVERIFY(QFile::remove(filler));
    file.Append(MakeHit(433150, 9000, 10));
    QVERIFY(Drain(writer));
    QVERIFY(file.Writable());
    // The leading line feed is the line end that before lacks. The row has four fields, as the
    // file's own header asks, and the two hits that failed earlier do not reappear.
    QCOMPARE(ReadAll(path), before + "\n2026-12-18T20:15:03+01:00,433150,9000,1.0\n");
  }

  // Instances started together on one new file: one header, and every line whole and there.
  void instancesAppendingAtOnce_writeOneHeader_andWholeLines() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hits.csv"));
    const std::string file = QFile::encodeName(path).toStdString();
    constexpr int kInstances = 12;
    constexpr int kLinesEach = 50;
    int go[2];
    QCOMPARE(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int instance = 0; instance < kInstances; ++instance) {
      // Real processes are used because separate instances share nothing but the file. Each child
      // leaves through _exit, so it does not go on to run the rest of the tests or flush buffers
      // copied from the parent.
      const pid_t child = ::fork();
      QVERIFY(child >= 0);
      if (child == 0) {
        ::close(go[1]);
        // Nothing is ever sent: the read returns 0 when the last write end is closed. That is why
        // each child first closes its own copy, which would otherwise keep it waiting for itself.
        char byte = 0;
        [[maybe_unused]] const ssize_t started = ::read(go[0], &byte, 1);  // all start at once
        std::ostringstream messages;
        velmora::HitsFileTarget target(file, messages);
        bool ok = true;
        // Append stands before && ok, so every line is still tried after one has failed, and a
        // single failure is enough for a non-zero exit status.
        for (int line = 0; line < kLinesEach; ++line)
          ok = target.Append({"instance " + std::to_string(instance) + " line " + std::to_string(line) +
                              std::string(200, '.')}) && ok;
        ::_exit(ok ? 0 : 1);
      }
      children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);  // the end of the pipe: every child's read returns now
    for (const pid_t child : children) {
      int status = 0;
      QCOMPARE(::waitpid(child, &status, 0), child);
      QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const QList<QByteArray> lines = ReadAll(path).split('\n');
    // The 12 instances with 50 lines each make 600 rows; with the header and the empty piece after
    // the last line end, split gives 602.
    QCOMPARE(lines.size(), 1 + kInstances * kLinesEach + 1);  // the last is after the final line end
    QCOMPARE(lines.front(), QByteArray("began,frequency_khz,peak,seconds,channel,recording"));
    QCOMPARE(lines.back(), QByteArray());
    QSet<QByteArray> seen;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
      // Anchors at both ends and the exact count of dots catch a line that was cut short or mixed
      // with another.
      QVERIFY2(QRegularExpression(QStringLiteral("^instance \\d+ line \\d+\\.{200}$"))
                   .match(QString::fromLatin1(lines[i])).hasMatch(),
               lines[i].constData());
      seen.insert(lines[i]);
    }
    // The set drops duplicates, so 600 different rows out of 600 mean that none was lost or
    // written twice.
    QCOMPARE(seen.size(), kInstances * kLinesEach);
  }

  // Export... replaces only a regular file, or makes one where there is nothing; a device
  // node, a FIFO or a folder is refused and left as it was (QSaveFile's rename would have put
  // a regular file in its place).
  void export_writesOnlyWhereAFileMayBeReplaced_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("error");  // "" when written
    QTest::newRow("nothing yet") << "new" << "";
    QTest::newRow("regular file") << "regular" << "";
    QTest::newRow("symlink to a regular file") << "symlink" << "";
    QTest::newRow("device node") << "device" << "it is a character device, not a file";
    QTest::newRow("FIFO") << "fifo" << "it is a FIFO, not a file";
    QTest::newRow("folder") << "directory" << "it is a folder";
  }
  void export_writesOnlyWhereAFileMayBeReplaced() {
    QFETCH(QString, target);
    QFETCH(QString, error);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("export.csv"));
    QString written = path;
    if (target == "regular") {
      QVERIFY(WriteFile(path, "whatever was there before\n"));
    } else if (target == "symlink") {
      written = folder.filePath(QStringLiteral("real.csv"));
      QVERIFY(WriteFile(written, "whatever was there before\n"));
      QVERIFY(QFile::link(written, path));
    } else if (target == "device") {
      if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("device nodes can only be made as root");
    } else if (target == "fifo") {
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (target == "directory") {
      QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("export.csv")));
    }
    // Taken after the target is set up and before the export. For the row "new" lstat fails and
    // this stays zero, which does no harm because it is compared only for refused targets.
    struct stat before {};
    ::lstat(QFile::encodeName(path).constData(), &before);

    // The clock always gives the same moment, so both finished hits begin at the same time in the
    // expected text.
    velmora::HitTracker tracker([] { return LocalTimestamp{kWinterEvening, 3600}; });
    tracker.SetChannelNamer([](std::int32_t kHz) { return kHz == 433030 ? QStringLiteral("Gate, yard") : QString(); });
    tracker.OnHoldBegan(velmora::Hold{433030, 10, 10, 5000});
    // Both end blocks count: 10 to 12 are three blocks, or 0.3 seconds, and the hold from 20 to 20
    // below is one block, 0.1. The peak comes from the ended hold, 8000, not from the 5000 it
    // began with.
    tracker.OnHoldEnded(velmora::Hold{433030, 10, 12, 8000}, velmora::HoldEnd::SteppedOn);
    tracker.OnHoldBegan(velmora::Hold{433090, 20, 20, 2000});
    tracker.OnHoldEnded(velmora::Hold{433090, 20, 20, 2000}, velmora::HoldEnd::Stopped);
    tracker.OnHoldBegan(velmora::Hold{433150, 30, 30, 3000});  // still going on: left out
    std::size_t hits = 0;
    // The text is built before any target is touched, and hits is filled in by the call with the
    // number of rows, here 2 for three holds begun.
    const QByteArray text = velmora::HitsCsvText(tracker, hits);
    QCOMPARE(hits, std::size_t{2});
    const velmora::HitsExport outcome = velmora::WriteHitsExport(path, text, hits);
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.written, error.isEmpty());
    // The number of hits is reported for a refused target too, so written is what tells success
    // from failure.
    QCOMPARE(outcome.hits, std::size_t{2});
    if (outcome.written) {
      QCOMPARE(ReadAll(written), QByteArray("began,frequency_khz,peak,seconds,channel,recording\n"
                                            "2026-12-18T20:15:03+01:00,433030,8000,0.3,\"Gate, yard\",\n"
                                            "2026-12-18T20:15:03+01:00,433090,2000,0.1,,\n"));
      // The link must still be a link: the export replaces the content of the file it points to,
      // not the link itself.
      QCOMPARE(QFileInfo(path).isSymLink(), target == "symlink");
    } else {
      struct stat after {};
      QCOMPARE(::lstat(QFile::encodeName(path).constData(), &after), 0);
      // The same inode, mode and device number mean that the entry was not removed and made anew.
      QCOMPARE(after.st_ino, before.st_ino);
      QCOMPARE(after.st_mode, before.st_mode);
      QCOMPARE(after.st_rdev, before.st_rdev);
      // The listing also shows that a refused export leaves no temporary file beside the target.
      QCOMPARE(FolderEntries(folder.path()), QStringList{QStringLiteral("export.csv")});
    }
  }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(HitCsvFileTest)
#include "tst_hit_csv_file.moc"
