// SPDX-License-Identifier: GPL-3.0-or-later
// Which trouble the status line adds, and in which order, from what the window knows about the
// sound input and the receiver.
#include <QtTest>

#include "ui/status_trouble.h"

using namespace velmora;

// Table tests for the status line, in two stages. FirstTrouble picks at most one trouble from the
// sound state, the receiver state and the hits file flag, and StatusLineText joins its wording to
// the sound input text; ReceiverTroubleState turns a run of tuning and look reports into the
// receiver value used there. Each slot ending in _data fills the rows that the slot of the same
// name then runs through one by one. The metatype declarations let the enums travel through those
// tables as columns.
Q_DECLARE_METATYPE(velmora::SoundTrouble)
Q_DECLARE_METATYPE(velmora::StatusTrouble)
Q_DECLARE_METATYPE(velmora::TuningOutcome)

namespace {

// Only the outcome varies between tests; the look flag stays at its default, which sets this
// report apart from one made by Look().
TuningReport Tuning(TuningOutcome outcome) {
  TuningReport report;
  report.request = 1;
  report.frequencyKHz = 433000;
  report.outcome = outcome;
  return report;
}

// The look flag makes the state treat this as a check for the receiver, which can't end an overdue
// tuning as a report from Tuning() does.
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
  // The rows fix the order sound, receiver, hits file. When the input is not found, the sound
  // trouble drops out of that order, because the input text already says what is wrong.
  void statusLineText_addsTheFirstTroubleThatApplies_data() {
    QTest::addColumn<QString>("soundInput");
    QTest::addColumn<SoundTrouble>("sound");
    QTest::addColumn<bool>("inputNotFound");
    QTest::addColumn<StatusTrouble>("receiver");
    QTest::addColumn<QString>("expected");
    // The sense is reversed against the other columns: here false is the trouble.
    QTest::addColumn<bool>("hitsFileWritable");
    const QString def = QStringLiteral("Sound input: default");
    const QString missing = QStringLiteral("Sound device: input 3 not found");
    // With nothing to add, the input text must come back unchanged, without a trailing separator.
    QTest::newRow("all well") << def << SoundTrouble::None << false << StatusTrouble::None << def << true;
    QTest::newRow("server before receiver")
        << def << SoundTrouble::ServerUnreachable << false << StatusTrouble::NoReceiver
        << QStringLiteral("Sound input: default · sound server not reachable") << true;
    QTest::newRow("no audio before receiver permission")
        << def << SoundTrouble::NoAudio << false << StatusTrouble::ReceiverPermission
        << QStringLiteral("Sound input: default · no audio from the input") << true;
    QTest::newRow("receiver alone")
        << QStringLiteral("Sound device: Mic") << SoundTrouble::None << false << StatusTrouble::ReceiverError
        << QStringLiteral("Sound device: Mic · receiver error") << true;
    QTest::newRow("input not found hides the sound trouble")
        << missing << SoundTrouble::ServerUnreachable << true << StatusTrouble::None << missing << true;
    // The skipped sound trouble must not use up the single place: NoAudio is passed over and the
    // receiver trouble takes it.
    QTest::newRow("input not found keeps the receiver trouble")
        << missing << SoundTrouble::NoAudio << true << StatusTrouble::NoReceiver
        << QStringLiteral("Sound device: input 3 not found · no receiver") << true;
    QTest::newRow("hits file alone")
        << def << SoundTrouble::None << false << StatusTrouble::None
        << QStringLiteral("Sound input: default · hits file not writable") << false;
    QTest::newRow("receiver before hits file")
        << def << SoundTrouble::None << false << StatusTrouble::NoReceiver
        << QStringLiteral("Sound input: default · no receiver") << false;
    QTest::newRow("sound before hits file")
        << def << SoundTrouble::NoAudio << false << StatusTrouble::None
        << QStringLiteral("Sound input: default · no audio from the input") << false;
    // The search goes on past two entries here: the sound trouble is hidden and the receiver has
    // none, so the hits file is reached.
    QTest::newRow("input not found keeps the hits file trouble")
        << missing << SoundTrouble::NoAudio << true << StatusTrouble::None
        << QStringLiteral("Sound device: input 3 not found · hits file not writable") << false;
  }

  void statusLineText_addsTheFirstTroubleThatApplies() {
    QFETCH(QString, soundInput);
    QFETCH(SoundTrouble, sound);
    QFETCH(bool, inputNotFound);
    QFETCH(StatusTrouble, receiver);
    QFETCH(QString, expected);
    QFETCH(bool, hitsFileWritable);
    // Choice and wording are checked together, so a failing row can come from either function.
    QCOMPARE(StatusLineText(soundInput, FirstTrouble(sound, inputNotFound, receiver, hitsFileWritable)),
             expected);
  }

  // An empty text stands for no trouble. CouldNotOpen and WriteFailed share one wording, so the
  // status line doesn't tell them apart.
  void receiverTrouble_followsEachOutcome_data() {
    QTest::addColumn<TuningOutcome>("outcome");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tuned") << TuningOutcome::Tuned << QString();
    QTest::newRow("found by a look") << TuningOutcome::Found << QString();
    QTest::newRow("no receiver") << TuningOutcome::NoReceiver << QStringLiteral("no receiver");
    QTest::newRow("no permission")
        << TuningOutcome::NoPermission << QStringLiteral("no permission for the receiver (udev rule, see README)");
    QTest::newRow("no reply") << TuningOutcome::NoReply << QStringLiteral("receiver not answering");
    QTest::newRow("open failed") << TuningOutcome::CouldNotOpen << QStringLiteral("receiver error");
    QTest::newRow("write failed") << TuningOutcome::WriteFailed << QStringLiteral("receiver error");
  }

  // Whatever came before, the newest tuning or look decides; a tuned one clears at once.
  void receiverTrouble_followsEachOutcome() {
    QFETCH(TuningOutcome, outcome);
    QFETCH(QString, expected);
    // One clean start and two troubled ones, so a row fails if an earlier trouble lingers or an
    // earlier success hides a new one.
    for (const TuningOutcome before : {TuningOutcome::Tuned, TuningOutcome::NoPermission, TuningOutcome::NoReply}) {
      ReceiverTroubleState tuned;
      tuned.OnReport(Tuning(before));
      tuned.OnReport(Tuning(outcome));
      QCOMPARE(StatusTroubleText(tuned.Trouble()), expected);
      // A fresh state, so that the look follows only the earlier tuning. For example, NoReply and
      // then a look that ends in Found must leave no text.
      ReceiverTroubleState looked;
      looked.OnReport(Tuning(before));
      looked.OnReport(Look(outcome));
      QCOMPARE(StatusTroubleText(looked.Trouble()), expected);
    }
  }

  // An overdue tuning outlasts a successful look, unlike a reported NoReply, which a look
  // replaces. Only a tuning report ends it, so the state has to keep it apart from the latest
  // outcome.
  void receiverTrouble_overdueTuning_isNotAnsweringUntilATuningIsReported() {
    ReceiverTroubleState state;
    state.OnReport(Look(TuningOutcome::Found));
    state.OnTuningOverdue();
    QCOMPARE(state.Trouble(), StatusTrouble::NotAnswering);
    state.OnReport(Look(TuningOutcome::Found));  // a look says nothing about the stuck tuning
    QCOMPARE(state.Trouble(), StatusTrouble::NotAnswering);
    state.OnReport(Tuning(TuningOutcome::Tuned));
    QCOMPARE(state.Trouble(), StatusTrouble::None);

    // Not answering goes after permission and no receiver, before a receiver error.
    state.OnReport(Tuning(TuningOutcome::WriteFailed));
    // The last outcome alone would read as a receiver error; the overdue tuning must outrank it.
    state.OnTuningOverdue();
    QCOMPARE(state.Trouble(), StatusTrouble::NotAnswering);
    // The tuning is still overdue at this point, yet the permission trouble from the look wins
    // over it.
    state.OnReport(Look(TuningOutcome::NoPermission));
    QCOMPARE(state.Trouble(), StatusTrouble::ReceiverPermission);
  }
};

// No application object is created, which is enough because the tests handle plain values and
// strings, with no widgets or event loop.
QTEST_APPLESS_MAIN(TestStatusTrouble)
#include "tst_status_trouble.moc"
