// SPDX-License-Identifier: GPL-3.0-or-later
// The rigctl protocol line by line against a fake target: what each line answers, in the plain
// and the extended form, and what it asks the program to do.
#include <QtTest>

#include "fake_remote_target.h"
#include "remote/rigctl_session.h"

using velmora::RigctlSession;
using velmora::fake::FakeRemoteTarget;

namespace {

// How the fake is set up for a row.
enum Setup { Default = 0, RefusesTuning = 1, NoList = 2, CannotSearch = 4, Silent = 8, Loud = 16,
             // Each value is a bit of its own, so a row can join several: Whisper | HoldZero is 64
             // + 32 = 96.
             HoldZero = 32, Whisper = 64 };

// Changes the fake only where a bit is set; 0 leaves its defaults, a peak at half the hold level
// among them. Silent, Loud and Whisper all set the peak, so a row uses one of them at most.
void Apply(int setup, FakeRemoteTarget& target) {
  if (setup & RefusesTuning) target.acceptsTuning = false;
  if (setup & NoList) target.hasList = false;
  if (setup & CannotSearch) target.canSearch = false;
  if (setup & Silent) target.peak = 0;
  if (setup & Loud) target.peak = 32768;
  if (setup & HoldZero) target.holdLevel = 0;
  if (setup & Whisper) target.peak = 1;
}

// The lines of a \dump_state answer, as hamlib's net backend reads them.
QList<QByteArray> Lines(const QByteArray& text) {
  // Splitting "1\n2\n" gives "1", "2" and an empty piece after the last line end. Only that last
  // piece is dropped, so a blank line inside the answer would still be seen.
  QList<QByteArray> lines = text.split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

// These tests need no sockets or event loop: they hand RigctlSession::Answer() one line without
// its line end and look at the reply and at the calls the fake has recorded. A session keeps state
// between lines, so each row gets a fresh one.
class TestRigctlSession : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void answer_matchesHamlibsServer_data() {
    QTest::addColumn<int>("setup");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("calls");
    const QStringList none;

    // Frequency (the fake starts at 433100 kHz).
    QTest::newRow("f") << 0 << QByteArray("f") << QByteArray("433100000\n") << none;
    // The "+" form names the command, labels the value and ends with RPRT. In the plain form a get
    // answers the bare value and a set the bare RPRT.
    QTest::newRow("+f") << 0 << QByteArray("+f") << QByteArray("get_freq:\nFrequency: 433100000\nRPRT 0\n") << none;
    QTest::newRow("\\get_freq") << 0 << QByteArray("\\get_freq") << QByteArray("433100000\n") << none;
    QTest::newRow("+\\get_freq") << 0 << QByteArray("+\\get_freq") << QByteArray("get_freq:\nFrequency: 433100000\nRPRT 0\n") << none;
    // The line end is cut off before a line gets here, so a client that sends CR LF leaves a CR
    // behind, and that must not count as part of the command.
    QTest::newRow("f CR LF") << 0 << QByteArray("f\r") << QByteArray("433100000\n") << none;
    QTest::newRow("F as rigctl sends it") << 0 << QByteArray("F 145500000.000000") << QByteArray("RPRT 0\n") << QStringList{"TuneTo 145500"};
    // The protocol speaks Hz and the program kHz: 433100500 / 1000 = 433100.5, which rounds to
    // 433101. The next row's 433100.4999 rounds to 433100.
    QTest::newRow("F rounds .5 kHz up") << 0 << QByteArray("F 433100500") << QByteArray("RPRT 0\n") << QStringList{"TuneTo 433101"};
    QTest::newRow("F rounds below .5 down") << 0 << QByteArray("F 433100499.9") << QByteArray("RPRT 0\n") << QStringList{"TuneTo 433100"};
    QTest::newRow("F exponent") << 0 << QByteArray("F 1.4e8") << QByteArray("RPRT 0\n") << QStringList{"TuneTo 140000"};
    QTest::newRow("F tab") << 0 << QByteArray("F\t145500000") << QByteArray("RPRT 0\n") << QStringList{"TuneTo 145500"};
    QTest::newRow("+F") << 0 << QByteArray("+F 145500000") << QByteArray("set_freq: 145500000\nRPRT 0\n") << QStringList{"TuneTo 145500"};
    QTest::newRow("\\set_freq") << 0 << QByteArray("\\set_freq 145500000") << QByteArray("RPRT 0\n") << QStringList{"TuneTo 145500"};
    QTest::newRow("F 0") << 0 << QByteArray("F 0") << QByteArray("RPRT 0\n") << QStringList{"TuneTo 0"};
    // The limit applies to the rounded kHz: 16777215.499 becomes 16777215, the highest value. One
    // Hz more, in the next row, rounds to 16777216 and is refused before the target is asked.
    QTest::newRow("F top of the receiver") << 0 << QByteArray("F 16777215499") << QByteArray("RPRT 0\n") << QStringList{"TuneTo 16777215"};
    QTest::newRow("F above the receiver") << 0 << QByteArray("F 16777215500") << QByteArray("RPRT -1\n") << none;
    // Far beyond any integer type, so it must be refused while it is still a floating-point
    // number.
    QTest::newRow("F far above") << 0 << QByteArray("F 1e300") << QByteArray("RPRT -1\n") << none;
    QTest::newRow("F negative") << 0 << QByteArray("F -1000") << QByteArray("RPRT -1\n") << none;
    // The same answer as for a value out of range, but here the target was asked and said no, as
    // the recorded call shows.
    QTest::newRow("F refused by the program") << int(RefusesTuning) << QByteArray("F 145500000") << QByteArray("RPRT -1\n") << QStringList{"TuneTo 145500"};
    // The echo repeats the argument as it was sent, not the number it stands for.
    QTest::newRow("+F outside") << 0 << QByteArray("+F 2e13") << QByteArray("set_freq: 2e13\nRPRT -1\n") << none;

    // Levels.
    QTest::newRow("STRENGTH half the hold level") << 0 << QByteArray("l STRENGTH") << QByteArray("-6\n") << none;
    // Strength is in dB relative to the hold level: 32768 / 1024 = 32, and 20 * log10(32) = 30.1,
    // answered as 30. Half the hold level gives -6.02, hence the -6 above.
    QTest::newRow("STRENGTH full scale") << int(Loud) << QByteArray("l STRENGTH") << QByteArray("30\n") << none;
    // A peak of 0 has no logarithm, so silence answers the floor of the scale.
    QTest::newRow("STRENGTH silent") << int(Silent) << QByteArray("l STRENGTH") << QByteArray("-54\n") << none;
    // 1 / 1024 would be about -60 dB; the answer stops at -54.
    QTest::newRow("STRENGTH floor") << int(Whisper) << QByteArray("l STRENGTH") << QByteArray("-54\n") << none;
    // A hold level of 0 cannot be divided by; the answer must still be a finite number.
    QTest::newRow("STRENGTH hold level 0") << int(Whisper | HoldZero) << QByteArray("l STRENGTH") << QByteArray("0\n") << none;
    QTest::newRow("+l STRENGTH") << 0 << QByteArray("+l STRENGTH") << QByteArray("get_level: STRENGTH\n-6\nRPRT 0\n") << none;
    // Hold levels are fractions of 32768: 1024 / 32768 = 0.03125, printed with six decimals.
    QTest::newRow("l SQL") << 0 << QByteArray("l SQL") << QByteArray("0.031250\n") << none;
    QTest::newRow("+\\get_level SQL") << 0 << QByteArray("+\\get_level SQL") << QByteArray("get_level: SQL\n0.031250\nRPRT 0\n") << none;
    QTest::newRow("L SQL half") << 0 << QByteArray("L SQL 0.5") << QByteArray("RPRT 0\n") << QStringList{"SetHoldLevel 16384"};
    // 1 * 32768 would be one more than the highest hold level, so it becomes 32767 and is not
    // refused.
    QTest::newRow("L SQL 1 is the highest hold level") << 0 << QByteArray("L SQL 1") << QByteArray("RPRT 0\n") << QStringList{"SetHoldLevel 32767"};
    QTest::newRow("L SQL 0") << 0 << QByteArray("L SQL 0") << QByteArray("RPRT 0\n") << QStringList{"SetHoldLevel 0"};
    QTest::newRow("+\\set_level") << 0 << QByteArray("+\\set_level SQL 0.25") << QByteArray("set_level: SQL 0.25\nRPRT 0\n") << QStringList{"SetHoldLevel 8192"};
    // Outside 0 to 1 a value is refused, not pulled back to the nearest end.
    QTest::newRow("L SQL above 1") << 0 << QByteArray("L SQL 1.5") << QByteArray("RPRT -1\n") << none;
    QTest::newRow("L SQL negative") << 0 << QByteArray("L SQL -0.1") << QByteArray("RPRT -1\n") << none;
    // Every comparison with nan is false, so a check that only asks "below 0 or above 1" would let
    // it through.
    QTest::newRow("L SQL nan") << 0 << QByteArray("L SQL nan") << QByteArray("RPRT -1\n") << none;
    QTest::newRow("L SQL no value") << 0 << QByteArray("L SQL") << QByteArray("RPRT -1\n") << none;
    // -11 is hamlib's "not available" and -1 its "invalid parameter": a level that cannot be set
    // gives the first, a missing or bad value the second.
    QTest::newRow("L STRENGTH is read-only") << 0 << QByteArray("L STRENGTH 3") << QByteArray("RPRT -11\n") << none;
    QTest::newRow("l other level") << 0 << QByteArray("l AF") << QByteArray("RPRT -11\n") << none;
    QTest::newRow("+l other level") << 0 << QByteArray("+l AF") << QByteArray("get_level: AF\nRPRT -11\n") << none;

    // Searches and steps.
    QTest::newRow("g VFO") << 0 << QByteArray("g VFO 0") << QByteArray("RPRT 0\n") << QStringList{"StartSearchUp"};
    // The target decides whether it can search, so the call is recorded even though it is refused.
    // Its refusal gives -11, where a refused tuning gives -1.
    QTest::newRow("g VFO refused") << int(CannotSearch) << QByteArray("g VFO 0") << QByteArray("RPRT -11\n") << QStringList{"StartSearchUp"};
    QTest::newRow("+g VFO") << 0 << QByteArray("+g VFO 0") << QByteArray("scan: VFO 0\nRPRT 0\n") << QStringList{"StartSearchUp"};
    QTest::newRow("g MEM") << 0 << QByteArray("g MEM 0") << QByteArray("RPRT 0\n") << QStringList{"StartListSearch"};
    QTest::newRow("g MEM without a list") << int(NoList) << QByteArray("g MEM 0") << QByteArray("RPRT -11\n") << QStringList{"StartListSearch"};
    QTest::newRow("g STOP") << 0 << QByteArray("g STOP 0") << QByteArray("RPRT 0\n") << QStringList{"StopSearch"};
    QTest::newRow("\\scan STOP") << 0 << QByteArray("\\scan STOP 0") << QByteArray("RPRT 0\n") << QStringList{"StopSearch"};
    QTest::newRow("g other scan") << 0 << QByteArray("g PRIO 0") << QByteArray("RPRT -11\n") << none;
    // The channel must be there and be a number, although the search calls take none from it;
    // otherwise no search starts.
    QTest::newRow("g no channel") << 0 << QByteArray("g VFO") << QByteArray("RPRT -1\n") << none;
    QTest::newRow("g bad channel") << 0 << QByteArray("g VFO x") << QByteArray("RPRT -1\n") << none;
    QTest::newRow("G UP") << 0 << QByteArray("G UP") << QByteArray("RPRT 0\n") << QStringList{"TuneStepUp"};
    QTest::newRow("G DOWN") << 0 << QByteArray("G DOWN") << QByteArray("RPRT 0\n") << QStringList{"TuneStepDown"};
    QTest::newRow("+G UP") << 0 << QByteArray("+G UP") << QByteArray("vfo_op: UP\nRPRT 0\n") << QStringList{"TuneStepUp"};
    QTest::newRow("\\vfo_op DOWN") << 0 << QByteArray("\\vfo_op DOWN") << QByteArray("RPRT 0\n") << QStringList{"TuneStepDown"};
    QTest::newRow("G other op") << 0 << QByteArray("G CPY") << QByteArray("RPRT -11\n") << none;
    QTest::newRow("G no op") << 0 << QByteArray("G") << QByteArray("RPRT -1\n") << none;

    // The rest of what hamlib's client sends, and what it must be told is not there.
    QTest::newRow("\\chk_vfo") << 0 << QByteArray("\\chk_vfo") << QByteArray("0\n") << none;
    // An exception to the extended form: a single labelled line, with neither the command's name
    // nor a closing RPRT.
    QTest::newRow("+\\chk_vfo") << 0 << QByteArray("+\\chk_vfo") << QByteArray("ChkVFO: 0\n") << none;
    QTest::newRow("\\get_powerstat") << 0 << QByteArray("\\get_powerstat") << QByteArray("1\n") << none;
    QTest::newRow("+\\get_powerstat") << 0 << QByteArray("+\\get_powerstat") << QByteArray("get_powerstat:\nPower Status: 1\nRPRT 0\n") << none;
    QTest::newRow("get split (rigctl's opening)") << 0 << QByteArray("s") << QByteArray("RPRT -11\n") << none;
    QTest::newRow("get mode (rigctl's opening)") << 0 << QByteArray("m") << QByteArray("RPRT -11\n") << none;
    QTest::newRow("set mode") << 0 << QByteArray("M FM 15000") << QByteArray("RPRT -11\n") << none;
    // A command the session does not know gets no echo even with "+", whereas "+l AF" above is a
    // known command with an unknown level and does.
    QTest::newRow("+set mode") << 0 << QByteArray("+M FM 15000") << QByteArray("RPRT -11\n") << none;
    QTest::newRow("set VFO") << 0 << QByteArray("V VFOA") << QByteArray("RPRT -11\n") << none;
    QTest::newRow("\\set_mode") << 0 << QByteArray("\\set_mode FM 0") << QByteArray("RPRT -11\n") << none;
    QTest::newRow("long names are case-sensitive") << 0 << QByteArray("\\GET_FREQ") << QByteArray("RPRT -11\n") << none;
    // An empty long name counts as an unknown command, hence -11; the lone plus below has no
    // command at all and gives -1.
    QTest::newRow("a lone backslash") << 0 << QByteArray("\\") << QByteArray("RPRT -11\n") << none;

    // Malformed lines: RPRT -1 and nothing done.
    QTest::newRow("a lone plus") << 0 << QByteArray("+") << QByteArray("RPRT -1\n") << none;
    QTest::newRow("F no value") << 0 << QByteArray("F") << QByteArray("RPRT -1\n") << none;
    // Without arguments the echo ends right at the colon, with no space after it.
    QTest::newRow("+F no value") << 0 << QByteArray("+F") << QByteArray("set_freq:\nRPRT -1\n") << none;
    QTest::newRow("F not a number") << 0 << QByteArray("F abc") << QByteArray("RPRT -1\n") << none;
    // C's strtod() would accept both hex and "inf", so these rows pin down that only plain decimal
    // numbers pass.
    QTest::newRow("F hex") << 0 << QByteArray("F 0x10") << QByteArray("RPRT -1\n") << none;
    QTest::newRow("F inf") << 0 << QByteArray("F inf") << QByteArray("RPRT -1\n") << none;
    QTest::newRow("F two values") << 0 << QByteArray("F 1000 2000") << QByteArray("RPRT -1\n") << none;
    QTest::newRow("f with a VFO") << 0 << QByteArray("f VFOA") << QByteArray("RPRT -1\n") << none;
    QTest::newRow("many words") << 0 << QByteArray("g VFO 0 1 2 3 4") << QByteArray("RPRT -1\n") << none;
    QTest::newRow("control byte") << 0 << QByteArray("G U\x01P") << QByteArray("RPRT -1\n") << none;
    // The length is given because the constructor would otherwise stop at the NUL, leaving an
    // ordinary "G UP".
    QTest::newRow("NUL byte") << 0 << QByteArray("G UP\0", 5) << QByteArray("RPRT -1\n") << none;
    QTest::newRow("non-ASCII") << 0 << QByteArray("F 14\xc3\xa9") << QByteArray("RPRT -1\n") << none;
    // Bad bytes are found before the command is looked at, so not even the extended form echoes
    // anything.
    QTest::newRow("+ control byte") << 0 << QByteArray("+f\x7f") << QByteArray("RPRT -1\n") << none;

    // An empty line gets no answer at all, not even RPRT, so a client must not wait for one.
    QTest::newRow("blank") << 0 << QByteArray("") << QByteArray() << none;
    QTest::newRow("spaces") << 0 << QByteArray(" \t ") << QByteArray() << none;
  }

  void answer_matchesHamlibsServer() {
    QFETCH(int, setup);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, calls);
    FakeRemoteTarget target;
    Apply(setup, target);
    RigctlSession session(target);

    const velmora::RigctlReply reply = session.Answer(line);

    QCOMPARE(reply.text, answer);
    // Compared for refused lines too: a line that answers an error must not have moved the
    // receiver on the way.
    QCOMPARE(target.calls, calls);
    QVERIFY(!reply.close);
  }

  void quit_answersThenCloses_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("q") << QByteArray("q");
    QTest::newRow("Q") << QByteArray("Q");
    QTest::newRow("+q") << QByteArray("+q");
  }

  void quit_answersThenCloses() {
    QFETCH(QByteArray, line);
    FakeRemoteTarget target;
    RigctlSession session(target);
    const velmora::RigctlReply reply = session.Answer(line);
    QCOMPARE(reply.text, QByteArray("RPRT 0\n"));
    // The session has no connection to close; it only sets this flag, and its caller closes once
    // the text has been sent.
    QVERIFY(reply.close);
  }

  // Walks the answer the way hamlib's net backend reads it: a version, a model, a region, the
  // receive ranges and then the transmit ranges (seven fields each, ended by an all-zero line),
  // tuning steps and filters (ended by "0 0"), four numbers, the preamp and attenuator lines,
  // six masks and, after \chk_vfo, key=value lines up to "done".
  void dumpState_readsAsHamlibsNetBackendReadsIt_data() {
    QTest::addColumn<bool>("checkVfoFirst");
    QTest::newRow("after \\chk_vfo, as rigctl -m 2 asks") << true;
    QTest::newRow("alone") << false;
  }

  void dumpState_readsAsHamlibsNetBackendReadsIt() {
    QFETCH(bool, checkVfoFirst);
    FakeRemoteTarget target;
    RigctlSession session(target);
    // Asking \chk_vfo first changes what this session answers to \dump_state: only then do the
    // key=value lines follow the masks.
    if (checkVfoFirst) QCOMPARE(session.Answer("\\chk_vfo").text, QByteArray("0\n"));

    const QList<QByteArray> lines = Lines(session.Answer("\\dump_state").text);
    qsizetype at = 0;
    // Past the end it yields "<missing>", which fails the field checks in the loops below, so a
    // truncated answer ends the test instead of looping for ever.
    auto next = [&]() -> QByteArray { return at < lines.size() ? lines[at++] : QByteArray("<missing>"); };
    QCOMPARE(next(), QByteArray("1"));  // protocol version 1: key=value lines follow
    next();
    next();
    QList<QList<QByteArray>> ranges;
    for (int section = 0; section < 2; ++section) {
      for (QByteArray line = next();; line = next()) {
        const QList<QByteArray> fields = line.split(' ');
        QCOMPARE(fields.size(), 7);
        // Both ends must be 0 to end a section: the real range also starts at 0, and testing the
        // first field alone would take it for the end.
        if (fields[0].toDouble() == 0 && fields[1].toDouble() == 0) break;
        if (section == 0) ranges << fields;
      }
    }
    QCOMPARE(ranges.size(), 1);
    QCOMPARE(ranges[0][0].toDouble(), 0.0);
    // 16777215 kHz times 1000, the same top that the F command accepts.
    QCOMPARE(ranges[0][1].toDouble(), 16777215000.0);  // the receiver's whole range, in Hz
    for (int section = 0; section < 2; ++section) {
      // A step or filter line has two fields, so one that is missing or malformed fails here
      // before the reading can slip into the next section.
      for (QByteArray line = next(); line.simplified() != "0 0"; line = next()) {
        QCOMPARE(line.split(' ').size(), 2);
      }
    }
    for (int i = 0; i < 6; ++i) next();  // RIT, XIT, IF shift, announces, preamp, attenuator
    QList<unsigned long long> masks;
    for (int i = 0; i < 6; ++i) {
      bool ok = false;
      // Base 16 reads the digits with or without a leading 0x; anything else clears `ok`.
      masks << next().toULongLong(&ok, 16);
      QVERIFY(ok);
    }
    const unsigned long long sql = 1ULL << 5, strength = 1ULL << 30;
    QCOMPARE(masks[2], sql | strength);  // levels to get
    // STRENGTH is left out, in step with "L STRENGTH" being refused: a client must not be told it
    // can set a level that the session then rejects.
    QCOMPARE(masks[3], sql);             // levels to set
    // The OR is 0 only if all four are, so nothing beyond the two levels is announced.
    QCOMPARE(masks[0] | masks[1] | masks[4] | masks[5], 0ULL);
    if (!checkVfoFirst) {
      // Without \chk_vfo first, the answer must end with the masks; lines a client does not expect
      // would be read as the answer to its next command.
      QCOMPARE(at, lines.size());
      return;
    }
    QMap<QByteArray, QByteArray> keys;
    for (QByteArray line = next(); line != "done"; line = next()) {
      const qsizetype equals = line.indexOf('=');
      // Greater than 0, not just found: a line that starts with "=" has no key.
      QVERIFY2(equals > 0, line.constData());
      keys.insert(line.left(equals), line.mid(equals + 1));
    }
    QCOMPARE(at, lines.size());
    // 0x20 for UP and 0x40 for DOWN, the two operations that the G command carries out.
    QCOMPARE(keys.value("vfo_ops").toUInt(nullptr, 16), 0x60u);  // UP and DOWN
    QCOMPARE(keys.value("has_set_vfo"), QByteArray("0"));
    QCOMPARE(keys.value("has_get_vfo"), QByteArray("0"));
    QCOMPARE(keys.value("has_set_freq"), QByteArray("1"));
    QCOMPARE(keys.value("has_get_freq"), QByteArray("1"));
  }

  void dumpState_extended_wrapsTheSameLines() {
    FakeRemoteTarget target;
    // Two sessions, because the effect of \chk_vfo belongs to the session: each is asked it once,
    // so both dumps are in the same form and can be compared.
    RigctlSession plain(target), extended(target);
    plain.Answer("\\chk_vfo");
    extended.Answer("\\chk_vfo");
    const QByteArray body = plain.Answer("\\dump_state").text;
    QCOMPARE(extended.Answer("+\\dump_state").text, "dump_state:\n" + body + "RPRT 0\n");
  }

  void malformedLine_leavesTheSessionAnswering() {
    FakeRemoteTarget target;
    RigctlSession session(target);
    // Longer than the server lets a line be, but here it goes straight to the parser, which must
    // refuse it by its bytes and keep nothing of it for the next line.
    QCOMPARE(session.Answer(QByteArray(3000, '\xff')).text, QByteArray("RPRT -1\n"));
    QCOMPARE(session.Answer("F 145500000").text, QByteArray("RPRT 0\n"));
    QCOMPARE(session.Answer("f").text, QByteArray("145500000\n"));
  }
};

QTEST_GUILESS_MAIN(TestRigctlSession)
#include "tst_rigctl_session.moc"
