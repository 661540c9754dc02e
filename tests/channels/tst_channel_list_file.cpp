// SPDX-License-Identifier: GPL-3.0-or-later
// List files on real files in a temporary folder: only a regular file (after links) is read or
// replaced, everything else is left as it was with one line saying why, and the lists' folder.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "channels/channel_list_file.h"
#include "channel_test_support.h"
#include "test_files.h"

using velmora::Channel;
using velmora::ChannelListFormat;
using velmora::ChannelListReading;
using velmora::test::Describe;
using velmora::test::ReadAll;
using velmora::test::WriteFile;

// Lets a test table hold a whole list in one cell, through addColumn and QFETCH. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(QList<velmora::Channel>)

namespace {

// 47 bytes with one channel, whose group is empty, so Describe gives "433000 'Old' []". The limit
// test below pads this text to an exact size.
const QByteArray kOldList = "frequency_khz,name,enabled,group\n433000,Old,1,\n";

// The first name has a comma and so needs quotes in the file. The second channel is disabled and
// has no group. Reading the list back therefore checks quoting, the enabled field and an empty
// field at once.
const QList<Channel> kNewList = {{146520, QStringLiteral("Calling, 2 m"), true, QStringLiteral("Ham")},
                                 {446006, QStringLiteral("PMR 1"), false, QString()}};

// Makes at `path` what the row names. Sockets stay bound until the test ends.
bool Make(const QString& kind, const QString& path, const QString& folder) {
  // The POSIX calls below take bytes, so the path is put into the file system's encoding once,
  // here.
  const QByteArray encoded = QFile::encodeName(path);
  if (kind == "absent") return true;
  if (kind == "regular file") return WriteFile(path, kOldList);
  // The target lies beside the link under a fixed name, as the test that writes through a link
  // reads target.csv directly.
  if (kind == "link to a regular file")
    return WriteFile(folder + "/target.csv", kOldList) && QFile::link(folder + "/target.csv", path);
  if (kind == "link to nothing") return QFile::link(folder + "/nothing.csv", path);
  if (kind == "folder") return QDir().mkdir(path);
  if (kind == "FIFO") return ::mkfifo(encoded.constData(), 0600) == 0;
  if (kind == "link to a FIFO")
    return ::mkfifo(QFile::encodeName(folder + "/fifo").constData(), 0600) == 0 && QFile::link(folder + "/fifo", path);
  if (kind == "link to a character device") return QFile::link(QStringLiteral("/dev/null"), path);
  if (kind == "socket") {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be strictly shorter than sun_path, which leaves room for the closing zero
    // byte. That byte comes from the zeroed address, as the copy below does not bring one.
    if (fd < 0 || static_cast<std::size_t>(encoded.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    // It is bind() that makes the socket's entry in the folder; socket() alone leaves nothing at
    // the path.
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  }
  // A kind misspelled in a table ends here, so QVERIFY(Make(...)) fails instead of the test
  // running on an absent file.
  return false;
}

// What is at `path` now, to show it was not touched: its kind and, for a link, where it leads.
QString Shape(const QString& path) {
  // isSymLink() looks at the link itself while stat() below follows it, so the text covers both
  // the link and what it leads to.
  const QFileInfo info(path);
  QString shape = info.isSymLink() ? QStringLiteral("link to ") + info.symLinkTarget() + QLatin1Char(' ') : QString();
  // stat() does not open the file, so a FIFO without a writer cannot block the check.
  struct stat status {};
  // An absent path gives "nothing" and a broken link gives "link to", its target and "nothing", so
  // the two stay distinct.
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return shape + QStringLiteral("nothing");
  // The number of entries would show a file left inside a folder that should have been refused.
  if (S_ISDIR(status.st_mode)) return shape + QStringLiteral("folder of %1").arg(QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
  // S_IFMT keeps only the kind of file. Permissions and contents are not part of the shape, so a
  // test that needs the same bytes compares them with ReadAll.
  return shape + QStringLiteral("mode %1 size %2").arg(status.st_mode & S_IFMT).arg(status.st_size);
}

}  // namespace

// Each test works in its own QTemporaryDir, which removes its files at the end. In the tables an
// empty "why" means success, and any other text is the exact end of the one message expected.
class ChannelListFileTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void read_takesOnlyARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");  // empty: read
    QTest::newRow("regular file") << "regular file" << QString();
    // Links are judged by where they lead: this one is read like the file itself, while links to a
    // FIFO or a device are refused with the target's kind as the reason.
    QTest::newRow("link to a regular file") << "link to a regular file" << QString();
    QTest::newRow("absent") << "absent" << "it does not exist";
    QTest::newRow("link to nothing") << "link to nothing" << "it does not exist";
    QTest::newRow("folder") << "folder" << "it is a folder, not a regular file";
    QTest::newRow("FIFO, which would block an open") << "FIFO" << "it is a FIFO, not a regular file";
    QTest::newRow("link to a FIFO") << "link to a FIFO" << "it is a FIFO, not a regular file";
    QTest::newRow("link to a character device") << "link to a character device"
                                                << "it is a character device, not a regular file";
    QTest::newRow("socket") << "socket" << "it is a socket, not a regular file";
  }
  void read_takesOnlyARegularFile() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir folder;
    const QString path = folder.filePath("list.csv");
    QVERIFY(Make(kind, path, folder.path()));
    // Taken after Make() and before the read, so that the last line of the test can show the read
    // changed nothing, in the good rows as well as the refused ones.
    const QString before = Shape(path);

    const ChannelListReading reading = velmora::ReadChannelList(path);
    if (why.isEmpty()) {
      QVERIFY(reading.taken);
      QCOMPARE(Describe(reading.channels), QStringList{"433000 'Old' []"});
      QCOMPARE(reading.messages, QStringList{});
    } else {
      QVERIFY(!reading.taken);
      QCOMPARE(reading.channels.size(), 0);
      // A refusal is a single message with the path and the reason. No line number appears, since
      // no line was read.
      QCOMPARE(reading.messages, QStringList{QStringLiteral("velmora: channel list %1 not read: %2").arg(path, why)});
    }
    QCOMPARE(Shape(path), before);
  }

  void read_namesTheFileInEveryLine() {
    QTemporaryDir folder;
    const QString path = folder.filePath("my list.csv");
    QVERIFY(WriteFile(path, "frequency_khz,name\nx\n433000\n433000\n"));
    const ChannelListReading reading = velmora::ReadChannelList(path);
    QCOMPARE(reading.messages,
             (QStringList{QStringLiteral("velmora: %1 line 2: \"x\" is not a frequency in kHz; skipped").arg(path),
                          QStringLiteral("velmora: %1 line 4: 433000 kHz is on line 3 too; both kept").arg(path)}));
  }

  void read_refusesAFileOverTheLimit() {
    QTemporaryDir folder;
    const QString path = folder.filePath("list.csv");
    QByteArray large = kOldList;
    // Adds 1048529 line ends to the 47 bytes, which makes exactly 1048576. Empty lines are no
    // channels, so only the size comes near a limit.
    large += QByteArray(velmora::kMaxChannelListBytes - large.size(), '\n');
    QVERIFY(WriteFile(path, large));
    QVERIFY(velmora::ReadChannelList(path).taken);

    // One byte more, 1048577, is refused, so the limit itself is still allowed.
    QVERIFY(WriteFile(path, large + '\n'));
    const ChannelListReading reading = velmora::ReadChannelList(path);
    QVERIFY(!reading.taken);
    QCOMPARE(reading.messages,
             QStringList{QStringLiteral("velmora: channel list %1 not read: it is 1048577 bytes, more than a "
                                        "channel list holds (at most 1048576)")
                             .arg(path)});
  }

  void write_replacesOnlyARegularFileOrMakesANewOne_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");  // empty: written
    // Writing differs from reading here: an absent file is an error to read, but is simply made
    // when written.
    QTest::newRow("absent") << "absent" << QString();
    QTest::newRow("regular file") << "regular file" << QString();
    QTest::newRow("folder") << "folder" << "it is a folder, not a regular file";
    QTest::newRow("FIFO") << "FIFO" << "it is a FIFO, not a regular file";
    QTest::newRow("link to a FIFO") << "link to a FIFO" << "it is a FIFO, not a regular file";
    QTest::newRow("link to a character device") << "link to a character device"
                                                << "it is a character device, not a regular file";
    QTest::newRow("socket") << "socket" << "it is a socket, not a regular file";
  }
  void write_replacesOnlyARegularFileOrMakesANewOne() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir folder;
    const QString path = folder.filePath("list.csv");
    QVERIFY(Make(kind, path, folder.path()));
    const QString before = Shape(path);

    const std::optional<QString> refusal = velmora::WriteChannelList(path, kNewList, ChannelListFormat::Own);
    if (why.isEmpty()) {
      // No value means the list was saved; a value is the message to show.
      QCOMPARE(refusal, std::nullopt);
      QCOMPARE(Describe(velmora::ReadChannelList(path).channels), Describe(kNewList));
      QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"list.csv"});  // no temporary left
    } else {
      QCOMPARE(refusal, QStringLiteral("velmora: channel list %1 not saved: %2").arg(path, why));
      // A refused write must leave the entry as it was, which matters most for a FIFO or a device
      // that a rename over the path would replace by a regular file.
      QCOMPARE(Shape(path), before);
    }
  }

  void write_throughALink_replacesWhereItLeadsAndKeepsTheLink() {
    QTemporaryDir folder;
    const QString path = folder.filePath("list.csv");
    QVERIFY(Make("link to a regular file", path, folder.path()));
    QCOMPARE(velmora::WriteChannelList(path, kNewList, ChannelListFormat::Own), std::nullopt);
    // Had the new file taken the link's place, the path would now be a regular file and target.csv
    // would still hold the old list. The next line therefore reads the target, not the link.
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(Describe(velmora::ReadChannelList(folder.filePath("target.csv")).channels), Describe(kNewList));
  }

  void write_refusesAListThatCouldNotBeReadBack_data() {
    QTest::addColumn<QList<Channel>>("channels");
    QTest::addColumn<QString>("why");
    // One channel over the limit but with short lines, so the count is the reason given and not
    // the size.
    QTest::newRow("10001 channels") << QList<Channel>(velmora::kMaxChannels + 1, Channel{433000, {}, true, {}})
                                    << "10001 channels are more than a list holds (at most 10000)";
    // Each line takes 211 bytes: "433000,", 200 letters, ",1," and the line end. 6000 of them and
    // the 33 bytes of header make 1266033, while 6000 channels are within the limit for channels.
    const Channel longName{433000, QString(200, QLatin1Char('x')), true, {}};
    QTest::newRow("over 1 MiB of text") << QList<Channel>(6000, longName)
                                        << "it is 1266033 bytes, more than a channel list holds (at most 1048576)";
  }
  void write_refusesAListThatCouldNotBeReadBack() {
    QFETCH(QList<Channel>, channels);
    QFETCH(QString, why);
    QTemporaryDir folder;
    const QString path = folder.filePath("list.csv");
    // An old list is put there first, so that the last line can show a refused save does not cost
    // the user the file already there.
    QVERIFY(WriteFile(path, kOldList));
    QCOMPARE(velmora::WriteChannelList(path, channels, ChannelListFormat::Own),
             QStringLiteral("velmora: channel list %1 not saved: %2").arg(path, why));
    QCOMPARE(ReadAll(path), kOldList);
  }

  void write_saysWhyAFileCannotBeMade() {
    QTemporaryDir folder;
    QVERIFY(WriteFile(folder.filePath("file"), "x"));
    // "file" is a regular file, so nothing can be made below it.
    const QString path = folder.filePath("file/list.csv");
    const std::optional<QString> refusal = velmora::WriteChannelList(path, kNewList, ChannelListFormat::Own);
    QVERIFY(refusal.has_value());
    // Only the beginning is compared, because the reason after it is left to the system.
    QVERIFY2(refusal->startsWith(QStringLiteral("velmora: channel list %1 not saved: ").arg(path)), qPrintable(*refusal));
    QCOMPARE(ReadAll(folder.filePath("file")), QByteArray("x"));
  }

  void exportToChirp_readsBackAsChirp() {
    QTemporaryDir folder;
    const QString path = folder.filePath("radio.csv");
    QCOMPARE(velmora::WriteChannelList(path, kNewList, ChannelListFormat::Chirp), std::nullopt);
    const ChannelListReading reading = velmora::ReadChannelList(path);
    // ReadChannelList is given only a path, so the format has to be recognised from the header
    // that was written.
    QCOMPARE(reading.format, ChannelListFormat::Chirp);
    // The first channel's group "Ham" is gone, as the CHIRP file has no column for it. The
    // disabled state does come back.
    QCOMPARE(Describe(reading.channels), (QStringList{"146520 'Calling, 2 m' []", "446006 off 'PMR 1' []"}));
  }

  void folder_isUnderTheDataHomeAndMadeWhenAsked() {
    QTemporaryDir home;
    // Set before the first call, so that the folders are looked for and made under the temporary
    // home.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString expected = home.path() + QStringLiteral("/Other/channels");
    QCOMPARE(velmora::ChannelListFolder(QStringLiteral("Other")), expected);
    // An empty application name falls back to "velmora" and does not leave an empty step in the
    // path.
    QCOMPARE(velmora::ChannelListFolder(QString()), home.path() + QStringLiteral("/velmora/channels"));
    // Asking for the folder's path must not make it; only MakeChannelListFolder does.
    QVERIFY(!QFileInfo::exists(expected));

    // Makes both missing levels, Other and channels. The second call below shows that a folder
    // already there counts as success.
    QCOMPARE(velmora::MakeChannelListFolder(QStringLiteral("Other")), std::nullopt);
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(velmora::MakeChannelListFolder(QStringLiteral("Other")), std::nullopt);  // already there

    // A regular file named Third stands where the parent folder should be, so the system's "Not a
    // directory" ends the message.
    QVERIFY(WriteFile(home.filePath("Third"), "x"));
    QCOMPARE(velmora::MakeChannelListFolder(QStringLiteral("Third")),
             QStringLiteral("velmora: the channel list folder %1/Third/channels cannot be made: Not a directory")
                 .arg(home.path()));
    // The variable belongs to the whole process, and the temporary home it names is removed when
    // this test ends.
    qunsetenv("XDG_DATA_HOME");
  }
};

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(ChannelListFileTest)
#include "tst_channel_list_file.moc"
