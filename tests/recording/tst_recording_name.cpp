// SPDX-License-Identifier: GPL-3.0-or-later
// What a hit's recording is called (local time of its start, kHz, the channel name made safe)
// and what its tags say.
#include <QtTest>

#include <string>

#include "recording/recording_name.h"

using velmora::LocalTimestamp;
using velmora::RecordingNotes;
using velmora::RecordingTags;

namespace {
// 2026-12-18 19:15:03.750 UTC
constexpr qint64 kUtcMs = 1'797'621'303'750LL;
}  // namespace

// Checks the functions that turn a hit's start time, frequency and channel name into a day folder,
// a file name and tags, and the one that reads the format from text. They are called with plain
// values and compared as text, so no recording is written. Times are given as UTC milliseconds
// with an offset in seconds, which keeps the expected texts independent of the machine's own time
// zone. Most checks are table-driven, a _data slot feeding the slot of the same name.
class RecordingNameTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void names_useTheLocalTimeOfTheStart_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("kHz");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("base");

    // The start is 03.750 s and the name says 03: milliseconds are dropped, not rounded.
    QTest::newRow("UTC, no channel") << kUtcMs << 0 << 146520 << "" << "2026-12-18" << "191503_146520kHz";
    QTest::newRow("an hour east, with a channel")
        << kUtcMs << 3600 << 446006 << "Tower 1" << "2026-12-18" << "201503_446006kHz_Tower_1";
    // 19:15:03 plus five hours is 00:15:03 on the 19th. Folder and file name must both use the
    // shifted time, or the recording would land in the wrong day.
    QTest::newRow("east across midnight: the next day")
        << kUtcMs << 5 * 3600 << 27185 << "" << "2026-12-19" << "001503_27185kHz";
    // The offset is -34200 s, so 19:15:03 becomes 09:45:03; offsets are not whole hours
    // everywhere.
    QTest::newRow("west, half-hour offset")
        << kUtcMs << -(9 * 3600 + 1800) << 145000 << "" << "2026-12-18" << "094503_145000kHz";
    // Exactly one day before the epoch, so a negative time has to give the day before 1970-01-01
    // at midnight.
    QTest::newRow("before 1970") << -86'400'000LL << 0 << 7000 << "" << "1969-12-31" << "000000_7000kHz";
    // The underscore before the channel goes too, so the name does not end in a separator.
    QTest::newRow("a channel name with nothing safe left is left out")
        << kUtcMs << 0 << 146520 << " / ." << "2026-12-18" << "191503_146520kHz";
  }
  void names_useTheLocalTimeOfTheStart() {
    QFETCH(qint64, ms);
    QFETCH(int, offset);
    QFETCH(int, kHz);
    QFETCH(QString, channel);
    const LocalTimestamp began{ms, offset};
    QTEST(QString::fromStdString(velmora::RecordingDayFolder(began)), "day");
    QTEST(QString::fromStdString(velmora::RecordingBaseName(began, kHz, channel.toStdString())), "base");
  }

  void safeFileNamePart_keepsOneHarmlessName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "Marine16" << "Marine16";
    // A run of unsafe characters becomes a single underscore: two spaces here, one `_`.
    QTest::newRow("spaces") << "Air  Traffic Control" << "Air_Traffic_Control";
    // Each slash would become an underscore, but dots and separators at the start are dropped, so
    // nothing is left that leads out of the folder.
    QTest::newRow("path separators") << "../../etc/passwd" << "etc_passwd";
    QTest::newRow("shell and FAT trouble") << "a:b*c?d\"e<f>g|h\\i" << "a_b_c_d_e_f_g_h_i";
    // The DEL at the end turns into a separator and is then dropped, as the result must not end in
    // one.
    QTest::newRow("control characters") << QString::fromUtf8("tab\there\nnew\x7f") << "tab_here_new";
    QTest::newRow("hidden file") << ".hidden" << "hidden";
    QTest::newRow("dots inside stay") << "ch.16.A" << "ch.16.A";
    QTest::newRow("letters beyond ASCII stay") << QString::fromUtf8("Flughafen München") << QString::fromUtf8("Flughafen_München");
    QTest::newRow("nothing safe") << "/ \\ ." << "";
    QTest::newRow("empty") << "" << "";
    // 63 bytes of ASCII then a two-byte letter: a cut at 64 would split it.
    QTest::newRow("long, cut at a letter's start")
        << QString(63, QLatin1Char('x')) + QString::fromUtf8("ü") + QStringLiteral("yyy")
        << QString(63, QLatin1Char('x'));
    // The space becomes byte 64, an underscore, and the cut at 64 would leave it last. Separators
    // at the end therefore have to be removed after cutting, not only before.
    QTest::newRow("long, no trailing separator after the cut")
        << QString(63, QLatin1Char('x')) + QStringLiteral(" tail") << QString(63, QLatin1Char('x'));
  }
  void safeFileNamePart_keepsOneHarmlessName() {
    QFETCH(QString, name);
    QFETCH(QString, safe);
    const std::string result = velmora::SafeFileNamePart(name.toStdString());
    QCOMPARE(QString::fromStdString(result), safe);
    // The limit counts bytes of UTF-8, not letters.
    QVERIFY(result.size() <= 64);
  }

  void tags_sayFrequencyChannelTimeAndNotes_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("trimmed");
    QTest::addColumn<bool>("leftOut");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("comment");

    QTest::newRow("no channel, no notes") << "" << 3600 << false << false << false << "146520 kHz"
                                          << "2026-12-18T20:15:03+01:00" << "";
    // Unlike the file name, the title keeps the slash and the spaces. With -5 hours, 19:15:03 is
    // written as 14:15:03-05:00.
    QTest::newRow("the channel name as given")
        << "Tower / Ground" << -5 * 3600 << false << false << false << "146520 kHz Tower / Ground"
        << "2026-12-18T14:15:03-05:00" << "";
    QTest::newRow("cut") << "" << 0 << true << false << false << "146520 kHz" << "2026-12-18T19:15:03+00:00"
                         << "cut: the recording fell behind";
    // Notes are joined with a comma in a fixed order: cut, trimmed, left out.
    QTest::newRow("all notes") << "" << 0 << true << true << true << "146520 kHz" << "2026-12-18T19:15:03+00:00"
                               << "cut: the recording fell behind, pre-roll trimmed to the channel's own "
                                  "audio, audio heard while going back left out";
  }
  void tags_sayFrequencyChannelTimeAndNotes() {
    QFETCH(QString, channel);
    QFETCH(int, offset);
    QFETCH(bool, cut);
    QFETCH(bool, trimmed);
    QFETCH(bool, leftOut);
    // RecordingNotes is filled by position with three bools, so a change in the order of its
    // fields would still compile; the row with only `cut` set would show it if that field moved.
    const RecordingTags tags = velmora::MakeRecordingTags(LocalTimestamp{kUtcMs, offset}, 146520,
                                                          channel.toStdString(), RecordingNotes{cut, trimmed, leftOut});
    QTEST(QString::fromStdString(tags.title), "title");
    QTEST(QString::fromStdString(tags.date), "date");
    QTEST(QString::fromStdString(tags.comment), "comment");
  }

  // Upper or lower case makes no difference for "wav"; an unknown or empty text falls back to FLAC
  // instead of failing.
  void format_isWavOnlyWhenAskedFor() {
    QCOMPARE(velmora::RecordingFormatFromText("wav"), velmora::RecordingFormat::Wav);
    QCOMPARE(velmora::RecordingFormatFromText("WAV"), velmora::RecordingFormat::Wav);
    QCOMPARE(velmora::RecordingFormatFromText("flac"), velmora::RecordingFormat::Flac);
    QCOMPARE(velmora::RecordingFormatFromText("mp3"), velmora::RecordingFormat::Flac);
    QCOMPARE(velmora::RecordingFormatFromText(""), velmora::RecordingFormat::Flac);
  }
};

QTEST_GUILESS_MAIN(RecordingNameTest)
#include "tst_recording_name.moc"
