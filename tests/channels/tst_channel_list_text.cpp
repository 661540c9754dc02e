// SPDX-License-Identifier: GPL-3.0-or-later
// What a list's text means: the own format's good and bad lines, the formats of other programs
// from small files written after their public descriptions, the limits, and writing lists back.
#include <QtTest>

#include "channels/channel_list_text.h"
#include "channel_test_support.h"

using velmora::Channel;
using velmora::ChannelListFormat;
using velmora::ChannelListReading;
using velmora::ParseChannelList;
using velmora::test::Describe;

// Needed to put the expected format in a table cell of the import test.
Q_DECLARE_METATYPE(ChannelListFormat)

namespace {

// Only a name for the messages: the parser is handed the bytes themselves, so no file called
// list.csv has to exist.
const QString kFile = QStringLiteral("list.csv");

// Builds the exact message expected for one line, counted from 1 with the header included.
QString Said(int line, const QString& what) {
  // The text goes in last, in an arg() of its own, so a "%" followed by a digit in it would not be
  // taken for a place to fill.
  return QStringLiteral("velmora: list.csv line %1: %2").arg(line).arg(what);
}

// gqrx's bookmarks.csv: the tag table, then the bookmarks, ';'-separated and padded, in Hz.
const char kGqrxBookmarks[] =
    "# Tag name          ;  color\n"
    "Untagged            ; #c0c0c0\n"
    "Marine              ; #0000ff\n"
    "Emergency           ; #ff0000\n"
    "\n"
    "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n"
    "    156800000; Channel 16               ; Narrow FM           ;      10000; Marine,Emergency\n"
    "    156300000; Channel 6                ; Narrow FM           ;      10000; Marine\n"
    "    433920499; Gate                     ; AM                  ;      10000; Untagged\n"
    "    433920500; Rounds up                ; AM                  ;      10000;\n";

// CHIRP's CSV: MHz with six decimals, "S" in Skip for a skipped memory, more columns after.
const char kChirpCsv[] =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,"
    "RxDtcsCode,CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n"
    "0,Calling,146.520000,,0.600000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,,,,,\r\n"
    "1,\"Rptr, north\",147.000000,+,0.600000,Tone,100.0,88.5,023,NN,023,Tone->Tone,FM,5.00,S,50W,note,,,,\r\n"
    "2,PMR 1,446.006250,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,NFM,6.25,,0.5W,,,,,\r\n";

// Channels that are easy to damage when written as CSV: commas, quotes, a lone quote, outer
// spaces, a group of one space, an empty name, a negative frequency, the largest 32-bit one, a
// carriage return and a leading "#". Both the own format and the CHIRP export have to bring them
// back.
QList<Channel> TrickyChannels() {
  return {
      {433000, QStringLiteral("Gate, north"), true, QStringLiteral("Work")},
      {433025, QStringLiteral("say \"hi\""), false, QString()},
      {146520, QString(), true, QStringLiteral("a,b")},
      {5, QStringLiteral("  spaces kept  "), true, QStringLiteral(" ")},
      {-12, QStringLiteral("Bäckerei ☎ 電話"), false, QStringLiteral("\"")},
      {2147483647, QStringLiteral("cr\rinside"), true, QStringLiteral("#not a comment")},
  };
}

}  // namespace

// The tests hand bytes to ParseChannelList and compare channels, as Describe writes them, with the
// exact list of messages. Those for writing go through ChannelListText and mostly parse its result
// again, so reader and writer are held to the same rules.
class ChannelListTextTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void parse_readsTheOwnFormat_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("channels");

    // 433025 stays before 433000, so the list is not sorted. A doubled quote inside quotes becomes
    // a single one, and the empty enabled field of 146520 means enabled.
    QTest::newRow("quoted names with commas and quotes, in the file's order")
        << QByteArray("frequency_khz,name,enabled,group\n"
                      "433025,\"Gate, north\",1,Work\n"
                      "433000,\"say \"\"hi\"\"\",0,\n"
                      "146520,,,\n")
        << QStringList{"433025 'Gate, north' [Work]", "433000 off 'say \"hi\"' []", "146520 '' []"};
    // The columns are found by their names in the header, not by position. The unknown "note"
    // column causes no message.
    QTest::newRow("columns in another order; an unknown column is passed over")
        << QByteArray("group,priority,note,name,frequency_khz,enabled\n"
                      "Air,1,x,Tower,118700,0\n")
        << QStringList{"118700 off 'Tower' [Air] priority"};
    // Just one line is marked, because a second mark would add a message and this table expects
    // none. The last line stops after the frequency and still counts as enabled and not priority.
    QTest::newRow("one priority line; empty, 0 and false are not priority")
        << QByteArray("frequency_khz,name,enabled,group,priority\n"
                      "433000,A,1,,\n433025,B,1,,0\n433050,C,1,,false\n433075,D,1,,TRUE\n433100\n")
        << QStringList{"433000 'A' []", "433025 'B' []", "433050 'C' []", "433075 'D' [] priority",
                       "433100 '' []"};
    // A missing enabled field means enabled, and missing names and groups are empty.
    QTest::newRow("fields left out at the end take their defaults")
        << QByteArray("frequency_khz,name,enabled,group\n433000\n433050,Only a name\n")
        << QStringList{"433000 '' []", "433050 'Only a name' []"};
    // The literal is split after \xBF because the "f" that follows is a hex digit and would be
    // read as part of the escape. The spaces go only because the fields are unquoted; quoted ones
    // keep theirs.
    QTest::newRow("byte order mark, CR LF, empty lines, spaces around unquoted fields")
        << QByteArray("\xEF\xBB\xBF" "frequency_khz,name,enabled,group\r\n\r\n"
                      "  433000 ,  Gate  , 0 , Work \r\n\n")
        << QStringList{"433000 off 'Gate' [Work]"};
    // The words are taken in either case. A plus sign is dropped, while a minus gives a negative
    // frequency that is kept and not refused.
    QTest::newRow("enabled as true/false, a sign on the kHz")
        << QByteArray("frequency_khz,name,enabled,group\n+7,a,TRUE,\n-7,b,false,\n")
        << QStringList{"7 'a' []", "-7 off 'b' []"};
    // No header is needed when there is nothing at all, and the format is then the own one, as the
    // test below checks for every row.
    QTest::newRow("an empty file is a list with no channels") << QByteArray() << QStringList{};
  }
  void parse_readsTheOwnFormat() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, channels);
    const ChannelListReading reading = ParseChannelList(text, kFile);
    QVERIFY(reading.taken);
    QCOMPARE(reading.format, ChannelListFormat::Own);
    QCOMPARE(Describe(reading.channels), channels);
    // None of these texts may cause a message, so a default that is filled in or a column passed
    // over is not worth a warning.
    QCOMPARE(reading.messages, QStringList{});
  }

  // Each list has a good channel before and after its bad line 3: those two are kept.
  void parse_saysABadLineAndKeepsTheRest_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("why");

    const QByteArray own = "frequency_khz,name,enabled,group\n433000\n";
    const QByteArray ownEnd = "\n433050\n";
    QTest::newRow("own: letters") << own + "abc,Name" + ownEnd << "\"abc\" is not a frequency in kHz";
    // The own format never guesses the unit: 433.5 is a broken kHz value here, not 433.5 MHz.
    QTest::newRow("own: a fraction") << own + "433.5" + ownEnd << "\"433.5\" is not a whole number of kHz";
    QTest::newRow("own: no frequency") << own + ",Name,1," + ownEnd << "has no frequency";
    // One more than 2147483647, the largest frequency, which TrickyChannels uses and which is
    // accepted.
    QTest::newRow("own: beyond 32 bits") << own + "2147483648" + ownEnd
                                         << "\"2147483648\" is beyond the frequencies the program tunes";
    QTest::newRow("own: enabled neither 1 nor 0") << own + "433010,a,maybe" + ownEnd
                                                  << "\"maybe\" is not 1 or 0 for enabled";
    // The unquoted comma makes "Smith" and " John" two fields, five in all. Without the count the
    // name would be cut short and " John" taken for the enabled field.
    QTest::newRow("own: a comma in a name without quotes")
        << own + "433010,Smith, John,1,Work" + ownEnd
        << "has 5 fields, the header 4 (is a comma in a name without quotes?)";
    QTest::newRow("own: a quote not closed") << own + "433010,\"Gate,1," + ownEnd << "has a quote that is not closed";
    QTest::newRow("own: text after a closing quote") << own + "433010,\"Gate\" north,1," + ownEnd
                                                     << "has text after a closing quote";
    // A lone E9 byte is "é" in Latin-1 but not valid UTF-8. The line is refused and the file is
    // not read again in another encoding.
    QTest::newRow("own: not UTF-8") << own + "433010,Caf\xE9" + ownEnd << "is not UTF-8 text";

    const QByteArray gqrx = "# Frequency ; Name ; Modulation ; Bandwidth; Tags\n433000000; a ; AM ; 10000; \n";
    // The good bookmark after it has only a frequency and a name, so fields missing at the end are
    // no error.
    QTest::newRow("gqrx: letters for Hz") << gqrx + "433.0x; b ; AM ; 10000;" + "\n433050000; c\n"
                                          << "\"433.0x\" is not a frequency in Hz";
    QTest::newRow("gqrx: too many fields") << gqrx + "433010000; b ; AM ; 10000; x; y" + "\n433050000; c\n"
                                           << "has 6 fields, a bookmark at most 5";

    // Four of CHIRP's columns are enough to be recognised as its format.
    const QByteArray chirp = "Location,Name,Frequency,Skip\n0,a,433.000000,\n";
    QTest::newRow("chirp: no frequency") << chirp + "1,b,," + "\n2,c,433.050000,\n" << "has no frequency";
    // Every field after the name moves one place, which would put " John" under Frequency. The
    // count of five against four gives the user the likely cause, not a complaint about the
    // frequency.
    QTest::newRow("chirp: a comma in a name shifts the columns")
        << chirp + "1,Smith, John,433.010000," + "\n2,c,433.050000,\n"
        << "has 5 fields, the header 4 (is a comma in a name without quotes?)";

    const QByteArray plain = "433000\n\n";
    // Without a header a bare number means kHz. 433.92 is probably meant as MHz, but it is refused
    // with a hint, as a wrong guess would be off by a factor of 1000.
    QTest::newRow("plain: a bare fraction is not taken for MHz")
        << plain + "433.92" + "\n433050\n"
        << "\"433.92\" has a fraction, but kHz are whole numbers (write MHz after a frequency in MHz)";
    // Refused and not rounded, unlike a gqrx frequency in Hz, where a part of a kHz is normal.
    QTest::newRow("plain: a fraction of a kHz") << plain + "433920.5 kHz" + "\n433050\n"
                                                << "\"433920.5 kHz\" is not a whole number of kHz";
    QTest::newRow("plain: an unknown unit") << plain + "433920000 Hz" + "\n433050\n"
                                            << "\"433920000 Hz\" is not a frequency in kHz";
  }
  void parse_saysABadLineAndKeepsTheRest() {
    QFETCH(QByteArray, text);
    QFETCH(QString, why);
    const ChannelListReading reading = ParseChannelList(text, kFile);
    // A bad line does not make the list fail: it is still taken, with the two good channels around
    // the gap.
    QVERIFY(reading.taken);
    QCOMPARE(reading.channels.size(), 2);
    QCOMPARE(reading.channels.at(0).frequencyKHz, 433000);
    QCOMPARE(reading.channels.at(1).frequencyKHz, 433050);
    QCOMPARE(reading.messages, QStringList{Said(3, why + QStringLiteral("; skipped"))});
    // Counts the lines whose channel was lost, so a caller can tell that writing the list back
    // would drop something.
    QCOMPARE(reading.skippedLines, 1);
  }

  void parse_keepsAndSaysTwoChannelsOnOneKHz() {
    const ChannelListReading reading = ParseChannelList(
        "frequency_khz,name,enabled,group\n433000,A\n433025,B\n\n433000,C,0\n433000,D\n", kFile);
    QVERIFY(reading.taken);
    QCOMPARE(Describe(reading.channels),
             (QStringList{"433000 'A' []", "433025 'B' []", "433000 off 'C' []", "433000 'D' []"}));
    QCOMPARE(reading.messages, (QStringList{Said(5, "433000 kHz is on line 2 too; both kept"),
                                            Said(6, "433000 kHz is on line 2 too; both kept")}));
    QCOMPARE(reading.skippedLines, 0);  // nothing lost: the list can be written back whole
  }

  // More than one marked line: the first stays the priority channel, each later one is said,
  // and every mark and channel is kept, so writing the list back loses nothing.
  void parse_keepsEveryPriorityMark_andSaysAllButTheFirst() {
    const QByteArray text = "frequency_khz,name,enabled,group,priority\n"
                            "433000,A,1,\n433025,B,1,,1\n433050,C,1,,1\n433075,D,0,,1\n";
    const ChannelListReading reading = ParseChannelList(text, kFile);
    QVERIFY(reading.taken);
    QCOMPARE(Describe(reading.channels), (QStringList{"433000 'A' []", "433025 'B' [] priority",
                                                      "433050 'C' [] priority", "433075 off 'D' [] priority"}));
    const QString second = QStringLiteral("a second priority channel; the one on line 3 stays the priority "
                                          "channel, both marks kept");
    QCOMPARE(reading.messages, (QStringList{Said(4, second), Said(5, second)}));
    QCOMPARE(reading.skippedLines, 0);
    // A's line ends after its empty group, without a priority field, and the writer has to leave
    // it that way for the bytes to match.
    QCOMPARE(velmora::ChannelListText(reading.channels, ChannelListFormat::Own), text);
  }

  void parse_saysABadPriorityAndKeepsTheRest() {
    // The bad value costs the whole line and not only its mark. As B is gone, C is the first
    // priority channel and no message about a second one appears.
    const ChannelListReading reading = ParseChannelList(
        "frequency_khz,name,enabled,group,priority\n433000\n433025,B,1,,yes\n433050,C,1,,1\n", kFile);
    QVERIFY(reading.taken);
    QCOMPARE(Describe(reading.channels), (QStringList{"433000 '' []", "433050 'C' [] priority"}));
    QCOMPARE(reading.messages, QStringList{Said(3, "\"yes\" is not 1 or 0 for priority; skipped")});
    QCOMPARE(reading.skippedLines, 1);
  }

  // Read and written back, a list the program wrote keeps its bytes: one without a priority
  // channel has no priority column at all, as before the column existed.
  void ownFormat_writesBackTheSameBytes_data() {
    QTest::addColumn<QByteArray>("text");
    // An empty name and group keep their commas, so the line still has all four fields.
    QTest::newRow("no priority: the old header, no column")
        << QByteArray("frequency_khz,name,enabled,group\n433000,Gate,1,Work\n433025,,0,\n");
    // One marked channel is enough to add the column to the header. The unmarked lines still end
    // at their group, with no empty field added.
    QTest::newRow("a priority channel: only its line has the field")
        << QByteArray("frequency_khz,name,enabled,group,priority\n433000,Gate,1,Work\n433025,,0,,1\n"
                      "433050,\"a, b\",1,\n");
    QTest::newRow("no channels") << QByteArray("frequency_khz,name,enabled,group\n");
    // Each line must remember how many extra fields it had: the second has an empty note before
    // its "1W", and the third stops before both columns and gets no commas for them.
    QTest::newRow("columns it does not know: kept, each line to its last field")
        << QByteArray("frequency_khz,name,enabled,group,notes,Power\n433000,Gate,1,Work,\"by the shed, north\",5W\n"
                      "433025,,0,,,1W\n433050,C,1,\n");
    // The empty priority field in the first line has to be written, or "kept" would move one
    // column to the left and become its priority.
    QTest::newRow("a priority channel, then a column it does not know")
        << QByteArray("frequency_khz,name,enabled,group,priority,notes\n433000,Gate,1,Work,,kept\n433025,,0,,1\n");
    // Extra fields are kept by their position. Kept by name, the "x" and "y" of the two tag
    // columns would fall together.
    QTest::newRow("two columns of one name") << QByteArray("frequency_khz,name,enabled,group,tag,tag\n433000,A,1,,x,y\n"
                                                           "433025,B,1,,,z\n");
    // The "x" causes no message although it is no valid priority, as only the first such column is
    // read. That column must be written even with no channel marked, or the second would become
    // the priority column at the next reading.
    QTest::newRow("a second priority column stays another column")
        << QByteArray("frequency_khz,name,enabled,group,priority,priority\n433000,A,1,,,x\n");
  }
  void ownFormat_writesBackTheSameBytes() {
    QFETCH(QByteArray, text);
    const ChannelListReading reading = ParseChannelList(text, kFile);
    QVERIFY(reading.taken);
    QCOMPARE(reading.messages, QStringList{});
    // Compares bytes and not channels, so a change in quoting, trailing commas or column order
    // fails too.
    QCOMPARE(velmora::ChannelListText(reading.channels, ChannelListFormat::Own), text);
  }

  void parse_importsOtherProgramsLists_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<ChannelListFormat>("format");
    QTest::addColumn<QStringList>("channels");

    // 433920499 Hz becomes 433920 kHz and 433920500 Hz becomes 433921, so a half goes up. Several
    // tags stay together in one group, "Marine,Emergency", and an empty tag field gives an empty
    // group.
    QTest::newRow("gqrx bookmarks: Hz to the nearest kHz, tags to the group, no tag read as a channel")
        << QByteArray(kGqrxBookmarks) << ChannelListFormat::Gqrx
        << QStringList{"156800 'Channel 16' [Marine,Emergency]", "156300 'Channel 6' [Marine]",
                       "433920 'Gate' [Untagged]", "433921 'Rounds up' []"};
    // The "# Frequency" line is enough to recognise the format, with no tag table above it and no
    // Tags column in it.
    QTest::newRow("gqrx bookmarks without a tag table")
        << QByteArray("# Frequency ; Name ; Modulation ; Bandwidth\n  27185000 ; CB 19 ; AM ; 8000\n")
        << ChannelListFormat::Gqrx << QStringList{"27185 'CB 19' []"};
    // 446.006250 MHz is 446006.25 kHz and becomes 446006. The columns the program has no use for
    // cause no message, and the CR LF line ends do not reach the last field.
    QTest::newRow("CHIRP: MHz to kHz, Skip S disabled, quoted name")
        << QByteArray(kChirpCsv) << ChannelListFormat::Chirp
        << QStringList{"146520 'Calling' []", "147000 off 'Rptr, north' []", "446006 'PMR 1' []"};
    // The unit may follow without a space and in any case: "0.5mhz" is 500 kHz. With a unit
    // written a fraction is fine, as long as it says MHz.
    QTest::newRow("plain list: whole numbers are kHz, units say otherwise")
        << QByteArray("433920\n 446006 \n433.925 MHz\n27185 kHz\n0.5mhz\n") << ChannelListFormat::Plain
        << QStringList{"433920 '' []", "446006 '' []", "433925 '' []", "27185 '' []", "500 '' []"};
    // The header sets the unit only for bare numbers, so 146 becomes 146000 while "27185 kHz"
    // keeps its own unit. 446.00625 is rounded to 446006.
    QTest::newRow("plain list under a MHz header: bare numbers are MHz")
        << QByteArray("Frequency (MHz)\n433.92\n446.00625\n27185 kHz\n146\n") << ChannelListFormat::Plain
        << QStringList{"433920 '' []", "446006 '' []", "27185 '' []", "146000 '' []"};
    // The header may be the unit alone.
    QTest::newRow("plain list under a kHz header")
        << QByteArray("kHz\n433920\n") << ChannelListFormat::Plain << QStringList{"433920 '' []"};
  }
  void parse_importsOtherProgramsLists() {
    QFETCH(QByteArray, text);
    QFETCH(ChannelListFormat, format);
    QFETCH(QStringList, channels);
    const ChannelListReading reading = ParseChannelList(text, kFile);
    QVERIFY(reading.taken);
    QCOMPARE(reading.format, format);
    QCOMPARE(Describe(reading.channels), channels);
    // Rounding and columns left out are normal in an import, so they are not reported.
    QCOMPARE(reading.messages, QStringList{});
  }

  void parse_takesNothing_whenTheListIsNotOneItKnowsOrTooLong_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("why");

    const QString unknown = QStringLiteral("its first line is not the header of a channel list this program knows");
    QTest::newRow("a letter") << QByteArray("Dear Sir,\n433000\n") << unknown;
    // The length is given because the text holds zero bytes, and without it the array would end at
    // the first of them.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << unknown;

    QByteArray tooMany = "frequency_khz,name,enabled,group\n";
    // Counting up to and including kMaxChannels makes 10001 channels, all on different
    // frequencies, so no message about duplicates could get in the way.
    for (int i = 0; i <= velmora::kMaxChannels; ++i) tooMany += QByteArray::number(100000 + i) + '\n';
    QTest::newRow("10001 channels") << tooMany << QStringLiteral("it holds more than 10000 channels");

    QByteArray tooLarge = "433000\n";
    // The first line takes 7 bytes, so 1048570 line ends are added to reach 1048577. With a single
    // channel only the size can be the reason.
    tooLarge += QByteArray(velmora::kMaxChannelListBytes + 1 - tooLarge.size(), '\n');
    QTest::newRow("one byte over 1 MiB")
        << tooLarge << QStringLiteral("it is 1048577 bytes, more than a channel list holds (at most 1048576)");
  }
  void parse_takesNothing_whenTheListIsNotOneItKnowsOrTooLong() {
    QFETCH(QByteArray, text);
    QFETCH(QString, why);
    const ChannelListReading reading = ParseChannelList(text, kFile);
    QVERIFY(!reading.taken);
    // A list that is too long is not cut to its first 10000 channels: an incomplete list could
    // later be saved over the full one.
    QCOMPARE(reading.channels.size(), 0);
    QCOMPARE(reading.messages, QStringList{QStringLiteral("velmora: channel list list.csv not read: ") + why});
  }

  void parse_takesTheLargestList() {
    QByteArray text = "frequency_khz,name,enabled,group\n";
    // Bad lines and duplicates do not count against the limit; channels do.
    text += "bad\n";
    // i % 5000 uses each frequency from 100000 to 104999 twice, which makes exactly 10000 channels
    // and 5000 duplicates, all of which have to be kept.
    for (int i = 0; i < velmora::kMaxChannels; ++i) text += QByteArray::number(100000 + i % 5000) + '\n';
    const ChannelListReading reading = ParseChannelList(text, kFile);
    QVERIFY(reading.taken);
    QCOMPARE(reading.channels.size(), velmora::kMaxChannels);
    // The last channel has i = 9999, and 9999 % 5000 is 4999. This shows that the end of the list
    // was reached.
    QCOMPARE(reading.channels.last().frequencyKHz, 104999);
  }

  void ownFormat_givesBackTheSameChannels() {
    const QByteArray text = velmora::ChannelListText(TrickyChannels(), ChannelListFormat::Own);
    // No channel is marked priority, so the header has no such column. The name with a comma is
    // quoted while the plain group is not.
    QVERIFY(text.startsWith("frequency_khz,name,enabled,group\n433000,\"Gate, north\",1,Work\n"));
    const ChannelListReading reading = ParseChannelList(text, kFile);
    QVERIFY(reading.taken);
    QCOMPARE(reading.format, ChannelListFormat::Own);
    // Describe includes every field except extra columns, so outer spaces, the lone quote and the
    // carriage return inside a name must all survive.
    QCOMPARE(Describe(reading.channels), Describe(TrickyChannels()));
    QCOMPARE(reading.messages, QStringList{});
  }

  void ownFormat_writesALineBreakInANameAsASpace() {
    // The reader ends a quoted field at the end of its line, so a line break written as it is
    // would split one channel into two bad lines. The pair "\r\n" becomes one space, not two.
    const QByteArray text = velmora::ChannelListText(
        {{433000, QStringLiteral("two\nlines"), true, QStringLiteral("a\r\nb")}}, ChannelListFormat::Own);
    QCOMPARE(text, QByteArray("frequency_khz,name,enabled,group\n433000,two lines,1,a b\n"));
  }

  void chirpExport_givesFrequencyNameAndSkip() {
    const QByteArray text = velmora::ChannelListText(TrickyChannels(), ChannelListFormat::Chirp);
    const QList<QByteArray> lines = text.split('\n');
    QCOMPARE(lines.at(0), QByteArray("Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,"
                                     "DtcsPolarity,RxDtcsCode,CrossMode,Mode,TStep,Skip"));
    // An enabled channel leaves Skip empty, which is why the line ends with a comma. The columns
    // between Frequency and Skip get the same fixed values for each channel, as a Channel has
    // nothing to fill them with.
    QCOMPARE(lines.at(1),
             QByteArray("0,\"Gate, north\",433.000000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,"));
    QCOMPARE(lines.at(2), QByteArray("1,\"say \"\"hi\"\"\",433.025000,,0.000000,,88.5,88.5,023,NN,023,"
                                     "Tone->Tone,FM,5.00,S"));
    // 5 kHz is 0.005000 MHz: the zeros after the point must be filled in, or the value would be
    // read as a much higher frequency. The outer spaces are kept by the quotes.
    QVERIFY(lines.at(4).startsWith("3,\"  spaces kept  \",0.005000,"));
    // -12 kHz keeps its sign although the whole MHz part is zero, where a sign is easily lost.
    // Letters outside ASCII need no quotes.
    QVERIFY(lines.at(5).startsWith("4,Bäckerei ☎ 電話,-0.012000,"));

    const ChannelListReading reading = ParseChannelList(text, kFile);
    QVERIFY(reading.taken);
    QCOMPARE(reading.format, ChannelListFormat::Chirp);
    QList<Channel> withoutGroups = TrickyChannels();
    // The CHIRP columns have no place for a group, so it is cleared in the expected channels.
    // Everything else has to come back as it was.
    for (Channel& channel : withoutGroups) channel.group.clear();
    QCOMPARE(Describe(reading.channels), Describe(withoutGroups));
  }
};

// Runs without any application object, as these tests only turn text into channels and back.
QTEST_APPLESS_MAIN(ChannelListTextTest)
#include "tst_channel_list_text.moc"
