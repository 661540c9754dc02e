// SPDX-License-Identifier: GPL-3.0-or-later
// Which trouble the status line adds, and in which order, from what the window knows about the
// sound input and the receiver.
#include <QtTest>

#include "session/status_trouble.h"

using namespace velmora;

// Checks how the status line's text comes about, in two halves. ReceiverTroubleState takes tuning
// and look reports one after another, plus the notice that a tuning is overdue, and holds the one
// receiver trouble that follows from them. FirstTrouble then picks a single trouble out of the
// sound, receiver, file and listening states, and StatusLineText adds its words to the sound
// input's text. The order of precedence is pinned by table rows in which two troubles apply at
// once and only one may show. The enums are declared as metatypes because QTest's data columns and
// QFETCH carry them by type.
Q_DECLARE_METATYPE(velmora::SoundTrouble)
Q_DECLARE_METATYPE(velmora::StatusTrouble)
Q_DECLARE_METATYPE(velmora::TuningOutcome)

namespace {

// Request and frequency are the same in each report built here, so a test's reports differ only in
// their outcome and in being a tuning or a look. The look flag is left as TuningReport sets it by
// default.
TuningReport Tuning(TuningOutcome outcome) {
  TuningReport report;
  report.request = 1;
  report.frequencyKHz = 433000;
  report.outcome = outcome;
  return report;
}

// Setting the look flag is what makes the same outcome count differently: a look that finds the
// receiver neither counts as an unanswered tuning nor clears the ones before it.
TuningReport Look(TuningOutcome outcome) {
  TuningReport report;
  report.look = true;
  report.outcome = outcome;
  return report;
}

}  // namespace

class TestStatusTrouble : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The expected text stands before the last two flags, so each row ends with hitsFileWritable and
  // then frequencyInRange. Taken together the rows fix this order: sound, receiver, frequency out
  // of range, hits file.
  void statusLineText_addsTheFirstTroubleThatApplies_data() {
    QTest::addColumn<QString>("soundInput");
    QTest::addColumn<SoundTrouble>("sound");
    QTest::addColumn<bool>("inputNotFound");
    QTest::addColumn<StatusTrouble>("receiver");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("hitsFileWritable");
    QTest::addColumn<bool>("frequencyInRange");
    const QString def = QStringLiteral("Sound input: default");
    // This text already names the fault, but it is only text to the functions under test. A row
    // that uses it must also set inputNotFound, the flag that keeps the sound trouble from being
    // added.
    const QString missing = QStringLiteral("Sound device: input 3 not found");
    QTest::newRow("all well") << def << SoundTrouble::None << false << StatusTrouble::None << def << true << true;
    // Two troubles apply here and only the sound one is expected, which shows both the order and
    // that the line never gathers a list of troubles.
    QTest::newRow("server before receiver")
        << def << SoundTrouble::ServerUnreachable << false << StatusTrouble::NoReceiver
        << QStringLiteral("Sound input: default · sound server not reachable") << true << true;
    QTest::newRow("no audio before receiver permission")
        << def << SoundTrouble::NoAudio << false << StatusTrouble::ReceiverPermission
        << QStringLiteral("Sound input: default · no audio from the input") << true << true;
    QTest::newRow("receiver alone")
        << QStringLiteral("Sound device: Mic") << SoundTrouble::None << false << StatusTrouble::ReceiverError
        << QStringLiteral("Sound device: Mic · receiver error") << true << true;
    // Expected is the unchanged input text: an unreachable server is dropped because the missing
    // input is already said, and nothing else applies.
    QTest::newRow("input not found hides the sound trouble")
        << missing << SoundTrouble::ServerUnreachable << true << StatusTrouble::None << missing << true << true;
    // Only the sound trouble is suppressed by a missing input; the choice goes on to the receiver
    // instead of stopping there.
    QTest::newRow("input not found keeps the receiver trouble")
        << missing << SoundTrouble::NoAudio << true << StatusTrouble::NoReceiver
        << QStringLiteral("Sound device: input 3 not found · no receiver") << true << true;
    QTest::newRow("hits file alone")
        << def << SoundTrouble::None << false << StatusTrouble::None
        << QStringLiteral("Sound input: default · hits file not writable") << false << true;
    QTest::newRow("receiver before hits file")
        << def << SoundTrouble::None << false << StatusTrouble::NoReceiver
        << QStringLiteral("Sound input: default · no receiver") << false << true;
    QTest::newRow("sound before hits file")
        << def << SoundTrouble::NoAudio << false << StatusTrouble::None
        << QStringLiteral("Sound input: default · no audio from the input") << false << true;
    QTest::newRow("input not found keeps the hits file trouble")
        << missing << SoundTrouble::NoAudio << true << StatusTrouble::None
        << QStringLiteral("Sound device: input 3 not found · hits file not writable") << false << true;
    // Shared by the row where only the range is wrong and the row where the hits file fails too,
    // since the second must read exactly like the first.
    const QString outOfRange = QStringLiteral("Sound input: default · frequency outside the receiver's range");
    QTest::newRow("out of range alone")
        << def << SoundTrouble::None << false << StatusTrouble::None << outOfRange << true << false;
    QTest::newRow("sound before out of range")
        << def << SoundTrouble::ServerUnreachable << false << StatusTrouble::None
        << QStringLiteral("Sound input: default · sound server not reachable") << true << false;
    QTest::newRow("receiver before out of range")
        << def << SoundTrouble::None << false << StatusTrouble::NotAnswering
        << QStringLiteral("Sound input: default · receiver not answering") << true << false;
    QTest::newRow("out of range before hits file")
        << def << SoundTrouble::None << false << StatusTrouble::None << outOfRange << false << false;
  }

  void statusLineText_addsTheFirstTroubleThatApplies() {
    QFETCH(QString, soundInput);
    QFETCH(SoundTrouble, sound);
    QFETCH(bool, inputNotFound);
    QFETCH(StatusTrouble, receiver);
    QFETCH(QString, expected);
    QFETCH(bool, hitsFileWritable);
    QFETCH(bool, frequencyInRange);
    // The trouble is chosen first and worded second, so a wrong choice and a wrong wording both
    // show up as a difference in this one text.
    QCOMPARE(StatusLineText(soundInput, FirstTrouble(sound, inputNotFound, receiver, hitsFileWritable,
                                                     frequencyInRange)),
             expected);
  }

  // Listening that cannot play is said last, after everything the search itself needs.
  void firstTrouble_saysListeningLast_data() {
    QTest::addColumn<StatusTrouble>("receiver");
    QTest::addColumn<bool>("hitsFileWritable");
    QTest::addColumn<StatusTrouble>("listen");
    QTest::addColumn<QString>("expected");
    // Unlike the table above, this prefix already holds the separator, so each row appends only
    // the trouble's own words.
    const QString def = QStringLiteral("Sound input: default · ");
    QTest::newRow("a loop refused, alone") << StatusTrouble::None << true << StatusTrouble::ListenLoop
                                           << def + "not listening: the output plays into the input";
    QTest::newRow("an output that cannot play, alone") << StatusTrouble::None << true << StatusTrouble::CannotListen
                                                       << def + "cannot play to the output";
    // Both the hits file and listening are in trouble, and the line is expected to name the file
    // alone.
    QTest::newRow("after the hits file") << StatusTrouble::None << false << StatusTrouble::CannotListen
                                         << def + "hits file not writable";
    QTest::newRow("after the receiver") << StatusTrouble::NoReceiver << true << StatusTrouble::ListenLoop
                                        << def + "no receiver";
  }
  void firstTrouble_saysListeningLast() {
    QFETCH(StatusTrouble, receiver);
    QFETCH(bool, hitsFileWritable);
    QFETCH(StatusTrouble, listen);
    QFETCH(QString, expected);
    // The sixth argument is the channel list's trouble. It is given as None here only so that the
    // listening trouble can follow it.
    QCOMPARE(StatusLineText(QStringLiteral("Sound input: default"),
                            FirstTrouble(SoundTrouble::None, false, receiver, hitsFileWritable, true,
                                         StatusTrouble::None, listen)),
             expected);
  }

  // A recordings' folder that cannot be written is said after the hits file, before listening.
  void firstTrouble_saysRecordingsAfterTheHitsFile_data() {
    // The rows place the recordings between their neighbours: the hits file and the channel list
    // win over them, and they win over listening.
    QTest::addColumn<bool>("hitsFileWritable");
    QTest::addColumn<StatusTrouble>("channelList");
    QTest::addColumn<bool>("recordingsWritable");
    QTest::addColumn<StatusTrouble>("listen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("recordings alone") << true << StatusTrouble::None << false << StatusTrouble::None
                                      << QStringLiteral("Sound input: default · recordings not writable");
    QTest::newRow("before listening") << true << StatusTrouble::None << false << StatusTrouble::CannotListen
                                      << QStringLiteral("Sound input: default · recordings not writable");
    QTest::newRow("hits file first") << false << StatusTrouble::None << false << StatusTrouble::None
                                     << QStringLiteral("Sound input: default · hits file not writable");
    QTest::newRow("channel list first") << true << StatusTrouble::ChannelList << false << StatusTrouble::None
                                        << QStringLiteral("Sound input: default · channel list not read");
    // With nothing wrong, the input's text must come back without even a trailing separator.
    QTest::newRow("all well") << true << StatusTrouble::None << true << StatusTrouble::None << QStringLiteral("Sound input: default");
  }
  void firstTrouble_saysRecordingsAfterTheHitsFile() {
    QFETCH(bool, hitsFileWritable);
    QFETCH(StatusTrouble, channelList);
    QFETCH(bool, recordingsWritable);
    QFETCH(StatusTrouble, listen);
    QFETCH(QString, expected);
    // The recordings flag comes last. The calls in the other tests leave it out and expect no word
    // about recordings, so leaving it out has to count as writable.
    QCOMPARE(StatusLineText(QStringLiteral("Sound input: default"),
                            FirstTrouble(SoundTrouble::None, false, StatusTrouble::None, hitsFileWritable, true,
                                         channelList, listen, true, recordingsWritable)),
             expected);
  }

  void receiverTrouble_followsEachOutcome_data() {
    // An empty expected text stands for no trouble. QString compares a null and an empty string as
    // equal, so either form passes.
    QTest::addColumn<TuningOutcome>("outcome");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tuned") << TuningOutcome::Tuned << QString();
    QTest::newRow("found by a look") << TuningOutcome::Found << QString();
    QTest::newRow("no receiver") << TuningOutcome::NoReceiver << QStringLiteral("no receiver");
    QTest::newRow("no permission")
        << TuningOutcome::NoPermission << QStringLiteral("no permission for the receiver (udev rule, see README)");
    // Must stay empty even when the report before it was unanswered too: that makes two in a row,
    // one short of the three that show as not answering.
    QTest::newRow("one tuning without a reply") << TuningOutcome::NoReply << QString();
    QTest::newRow("open failed") << TuningOutcome::CouldNotOpen << QStringLiteral("receiver error");
    QTest::newRow("write failed") << TuningOutcome::WriteFailed << QStringLiteral("receiver error");
  }

  // Whatever came before, the newest tuning or look decides; a tuned one clears at once. One or
  // two unanswered tunings are no trouble yet (the row is below).
  void receiverTrouble_followsEachOutcome() {
    QFETCH(TuningOutcome, outcome);
    QFETCH(QString, expected);
    // Each outcome follows a good tuning, a refused permission and an unanswered tuning, so a
    // trouble left over from the earlier report would be noticed. For example, NoPermission
    // followed by NoReply has to end with no text.
    for (const TuningOutcome before : {TuningOutcome::Tuned, TuningOutcome::NoPermission, TuningOutcome::NoReply}) {
      ReceiverTroubleState tuned;
      tuned.OnReport(Tuning(before));
      tuned.OnReport(Tuning(outcome));
      QCOMPARE(StatusTroubleText(tuned.Trouble()), expected);
      // A second state keeps the look apart from the tuning just reported; with a shared one, the
      // counts and troubles of the first half would carry over.
      ReceiverTroubleState looked;
      looked.OnReport(Tuning(before));
      looked.OnReport(Look(outcome));
      QCOMPARE(StatusTroubleText(looked.Trouble()), expected);
    }
  }

  // Steps, one letter each: r a tuning without a reply, t one with a reply, f a look that finds
  // the receiver, n a look that finds none, N a tuning without a receiver, e a failed write.
  // Expected after each step: - nothing, A not answering, N no receiver, E receiver error.
  void receiverTrouble_notAnsweringOnlyAfterThreeUnansweredInARow_data() {
    // Both strings have one letter per step, so they must be equally long.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("expected");
    QTest::newRow("three in a row") << "rrr" << "--A";
    QTest::newRow("stays while more go unanswered") << "rrrrr" << "--AAA";
    QTest::newRow("goes at the first reply") << "rrrtr" << "--A--";
    // The row counts 1, 2, then 0 at the reply, then 1, 2, and never reaches three. Without the
    // restart the fourth step would show A.
    QTest::newRow("a reply restarts the row") << "rrtrr" << "-----";
    QTest::newRow("a reply restarts the row, three more show") << "rrtrrr" << "-----A";
    // The look leaves the count at 2, so the next unanswered tuning is the third and shows A.
    QTest::newRow("a look that finds it neither counts nor clears") << "rrfr" << "---A";
    QTest::newRow("shown through looks that find it") << "rrrff" << "--AAA";
    // The look that finds no receiver replaces A with N and sets the count back. The next
    // unanswered tuning clears N and counts as 1, so the last two steps show nothing.
    QTest::newRow("unplugged shows no receiver and restarts the row") << "rrrnrr" << "--AN--";
    QTest::newRow("a tuning without receiver restarts the row") << "rrNrrr" << "--N--A";
    QTest::newRow("a failed write restarts the row") << "rrerr" << "--E--";
  }

  void receiverTrouble_notAnsweringOnlyAfterThreeUnansweredInARow() {
    QFETCH(QString, steps);
    QFETCH(QString, expected);
    ReceiverTroubleState state;
    QString seen;
    for (const QChar step : steps) {
      switch (step.toLatin1()) {
        case 'r': state.OnReport(Tuning(TuningOutcome::NoReply)); break;
        case 't': state.OnReport(Tuning(TuningOutcome::Tuned)); break;
        case 'f': state.OnReport(Look(TuningOutcome::Found)); break;
        case 'n': state.OnReport(Look(TuningOutcome::NoReceiver)); break;
        case 'N': state.OnReport(Tuning(TuningOutcome::NoReceiver)); break;
        case 'e': state.OnReport(Tuning(TuningOutcome::WriteFailed)); break;
        // QFAIL also returns from the test function, so a mistyped letter in a row fails at once
        // instead of being skipped.
        default: QFAIL("unknown step");
      }
      // Read after every step, not just at the end, so that a trouble appearing too early or
      // lingering too long is caught as well.
      switch (state.Trouble()) {
        case StatusTrouble::None: seen += QLatin1Char('-'); break;
        case StatusTrouble::NotAnswering: seen += QLatin1Char('A'); break;
        case StatusTrouble::NoReceiver: seen += QLatin1Char('N'); break;
        case StatusTrouble::ReceiverError: seen += QLatin1Char('E'); break;
        // No row expects a question mark, so any other trouble makes the comparison fail and shows
        // at which step it came.
        default: seen += QLatin1Char('?'); break;
      }
    }
    // Compared once as a whole, so a failure prints the full course of the steps.
    QCOMPARE(seen, expected);
  }

  void receiverTrouble_overdueTuning_isNotAnsweringUntilATuningIsReported() {
    ReceiverTroubleState state;
    state.OnReport(Look(TuningOutcome::Found));
    // One overdue is enough to show not answering; the three in a row apply only to tunings
    // reported without a reply.
    state.OnTuningOverdue();
    QCOMPARE(state.Trouble(), StatusTrouble::NotAnswering);
    state.OnReport(Look(TuningOutcome::Found));  // a look says nothing about the stuck tuning
    QCOMPARE(state.Trouble(), StatusTrouble::NotAnswering);
    state.OnReport(Tuning(TuningOutcome::Tuned));
    QCOMPARE(state.Trouble(), StatusTrouble::None);

    // Not answering goes after permission and no receiver, before a receiver error.
    state.OnReport(Tuning(TuningOutcome::WriteFailed));
    // The failed write alone would show as a receiver error, so the check below proves that the
    // overdue outranks it.
    state.OnTuningOverdue();
    QCOMPARE(state.Trouble(), StatusTrouble::NotAnswering);
    // No tuning has been reported since the overdue, yet the refused permission must now be the
    // trouble shown.
    state.OnReport(Look(TuningOutcome::NoPermission));
    QCOMPARE(state.Trouble(), StatusTrouble::ReceiverPermission);
  }
};

// No application object is created. None is needed, as these tests only pass values to functions
// and wait for no events, timers or threads.
QTEST_APPLESS_MAIN(TestStatusTrouble)
#include "tst_status_trouble.moc"
