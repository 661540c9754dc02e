// SPDX-License-Identifier: GPL-3.0-or-later
// The search with its options: hold level, hang time, longest hold and skipped frequencies,
// alone and together, and where it says a hold begins and ends.
//
// Each row gives the range, the options and a script; the expected log holds what the search
// did to the receiver and told its listener:
//   T<f>  tuned f      B<f>  a hold began on f      E<f>:<why>:<n>  it ended after n blocks
// Options: hold=<level> hang=<ms> longest=<s> step=<ms> skip=<f>,<f>...
// Script words: up (">>"), down ("<<"), stop, tu (">"), td ("<"), q (a quiet block), l (a loud
// block, peak 16000), p<N> (a block of peak N), a word followed by *<n> repeats it n times,
// gap<n> (n blocks that never reached the search), skip / clear (the menu's "Skip this
// frequency" / "Clear skipped frequencies"), end (the window ends).
//
// What the search made of each block is written as one word per block: stopped, stepped,
// skippedPast, holding, hang, nowhere (the other two, waiting and measuring, need a late
// receiver: tst_search_delay).
#include <QtTest>

#include <cstdint>
#include <string>

#include "search/search_controller.h"

using velmora::Hold;
using velmora::HoldEnd;
using velmora::SearchBlock;
using velmora::SearchController;
using velmora::SearchFields;
using velmora::SearchOptions;

namespace {

// No default label, so a compiler that checks switches over an enum can point out a new reason
// left without a word. These words are the middle part of the E entries in the expected logs.
QString Why(HoldEnd reason) {
  switch (reason) {
    case HoldEnd::SteppedOn: return QStringLiteral("stepped");
    case HoldEnd::LongestHold: return QStringLiteral("longest");
    case HoldEnd::Skipped: return QStringLiteral("skipped");
    case HoldEnd::Stopped: return QStringLiteral("stop");
    case HoldEnd::TunedByHand: return QStringLiteral("hand");
    case HoldEnd::SearchCommand: return QStringLiteral("command");
    case HoldEnd::WindowEnding: return QStringLiteral("window");
  }
  // Reached only by a value with no case above. The question mark then shows up in the log, and
  // the comparison with the expected log fails.
  return QStringLiteral("?");
}

// Turns what the search reports for a block into the word the activities columns use. The words
// waiting, measuring and priority are there so that the switch is complete; no row below expects
// them.
QString ActivityWord(velmora::SearchActivity activity) {
  using velmora::SearchActivity;
  switch (activity) {
    case SearchActivity::Stopped: return QStringLiteral("stopped");
    case SearchActivity::Stepped: return QStringLiteral("stepped");
    case SearchActivity::SkippedPast: return QStringLiteral("skippedPast");
    case SearchActivity::Holding: return QStringLiteral("holding");
    case SearchActivity::HangTime: return QStringLiteral("hang");
    case SearchActivity::Waiting: return QStringLiteral("waiting");
    case SearchActivity::Measuring: return QStringLiteral("measuring");
    case SearchActivity::NowhereToGo: return QStringLiteral("nowhere");
    case SearchActivity::VisitingPriority: return QStringLiteral("priority");
  }
  return QStringLiteral("?");
}

// Plays all three parts the search talks to: the fields it reads, the receiver it tunes and the
// listener it reports to. Tunings and hold events go into one log, so a row also checks their
// order, for example that a hold ends before the next frequency is tuned. The activities are kept
// apart, one word for each progress report.
class Recorder : public velmora::SearchView, public velmora::FrequencyTuner, public velmora::HoldListener {
 public:
  SearchFields fields;
  QStringList log;
  QStringList activities;
  // Not owned. While it is null, the progress reports are only written down and not compared with
  // the search.
  const SearchController* search = nullptr;  // to hold the progress against, when set

  SearchFields ReadFields() override { return fields; }
  void ShowLevel(std::int32_t) override {}
  // Writes the frequency back into the Current field, so the next ReadFields returns what the
  // search last showed and not what the row started with.
  void ShowFrequency(std::int32_t f) override { fields.current = QString::number(f).toStdU16String(); }
  void Tune(std::int32_t f) override { log << QStringLiteral("T%1").arg(f); }
  void OnHoldBegan(const Hold& hold) override {
    // A hold starts out one block long. When this comparison fails, QCOMPARE returns from this
    // method only, so the B entry is missing from the log as well.
    QCOMPARE(hold.firstBlock, hold.lastBlock);
    log << QStringLiteral("B%1").arg(hold.frequencyKHz);
  }
  void OnHoldEnded(const Hold& hold, HoldEnd reason) override {
    // Both ends belong to the hold, hence the + 1: from block 1 to block 2 is 2 blocks. The length
    // comes from block numbers, so blocks lost in the middle of a hold count too.
    log << QStringLiteral("E%1:%2:%3").arg(hold.frequencyKHz).arg(Why(reason)).arg(hold.lastBlock - hold.firstBlock + 1);
  }
  void OnSearchProgress(const velmora::SearchProgress& progress) override {
    // Comes before the null check, so the words are collected even when there is no search to
    // compare with.
    activities << ActivityWord(progress.activity);
    if (search == nullptr) return;
    // The search as it stands, so that nobody needs to ask it after the block.
    QCOMPARE(progress.frequencyKHz, search->Current());
    // Must stay ahead of the comparisons that dereference CurrentHold(). If only one side has a
    // hold, QCOMPARE returns here and the empty optional is never read.
    QCOMPARE(progress.hold.has_value(), search->CurrentHold().has_value());
    if (progress.hold) {
      QCOMPARE(progress.hold->lastBlock, search->CurrentHold()->lastBlock);
      QCOMPARE(progress.hold->highestPeak, search->CurrentHold()->highestPeak);
      // A hold still open after a block reaches up to that block, quiet blocks within the hang
      // time included.
      QCOMPARE(progress.hold->lastBlock, progress.block);
    }
  }
};

// Starts from the defaults of SearchOptions and changes only what the text names, so an empty text
// tests the defaults. An unknown key is passed over, and toInt turns text that is not a number
// into 0.
SearchOptions ParseOptions(const QString& text) {
  SearchOptions options;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString key = word.section(QLatin1Char('='), 0, 0);
    const QString value = word.section(QLatin1Char('='), 1);
    if (key == QLatin1String("hold")) options.holdLevel = value.toInt();
    else if (key == QLatin1String("hang")) options.hangTimeMs = value.toInt();
    else if (key == QLatin1String("longest")) options.longestHoldS = value.toInt();
    else if (key == QLatin1String("step")) options.stepTimeMs = value.toInt();
    else if (key == QLatin1String("skip"))
      for (const QString& f : value.split(QLatin1Char(','))) options.skippedFrequencies.push_back(f.toInt());
  }
  return options;
}

// Plays the script word by word, straight into the search. Block numbers start at 0 on each call,
// so a second call for the same search numbers its blocks from 0 again.
void RunScript(SearchController& search, Recorder& recorder, const QString& script) {
  std::uint64_t sequence = 0;
  // Each block takes the next number. A gap word raises the same counter without calling the
  // search: in "l gap5 q" the loud block is number 0 and the quiet one number 6.
  const auto block = [&](std::int32_t peak) { search.OnProcess(SearchBlock{sequence++, peak}); };
  for (const QString& item : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString word = item.section(QLatin1Char('*'), 0, 0);
    // A word without a star runs once; "l*11" is split into the word l and the count 11.
    const int times = item.contains(QLatin1Char('*')) ? item.section(QLatin1Char('*'), 1).toInt() : 1;
    for (int i = 0; i < times; ++i) {
      // Whole words are compared before the prefixes gap, p and cur=, so a new word that begins
      // with p must go above the test for p. The word cur=<text> puts the text into the Current
      // field. An unknown word marks the test as failed and leaves only this function; the caller
      // still goes on to its comparisons.
      if (word == QLatin1String("up")) search.OnSearchUp();
      else if (word == QLatin1String("down")) search.OnSearchDown();
      else if (word == QLatin1String("stop")) search.OnStop();
      else if (word == QLatin1String("tu")) search.OnTuneUp();
      else if (word == QLatin1String("td")) search.OnTuneDown();
      else if (word == QLatin1String("q")) block(0);
      else if (word == QLatin1String("l")) block(16000);
      else if (word == QLatin1String("skip")) search.SkipCurrent();
      else if (word == QLatin1String("clear")) search.ClearSkipped();
      else if (word == QLatin1String("end")) search.OnWindowEnding();
      else if (word.startsWith(QLatin1String("gap"))) sequence += word.mid(3).toULongLong();
      else if (word.startsWith(QLatin1Char('p'))) block(word.mid(1).toInt());
      else if (word.startsWith(QLatin1String("cur="))) recorder.fields.current = word.mid(4).toStdU16String();
      else QFAIL(qPrintable(QStringLiteral("unknown script word %1").arg(word)));
    }
  }
}

// "100 101- 102": the list's kHz in order, a trailing '-' for a locked-out channel.
velmora::ChannelWalk ParseList(const QString& text) {
  std::vector<velmora::ListedChannel> channels;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const bool disabled = word.endsWith(QLatin1Char('-'));
    // The second member says whether the channel is enabled, the reverse of the dash: "200-"
    // becomes 200 and false. Order and repeated kHz are kept, because rows below depend on both.
    channels.push_back({(disabled ? word.chopped(1) : word).toInt(), !disabled});
  }
  return velmora::ChannelWalk(channels);
}

}  // namespace

// Qt Test runs each slot once for every row of the slot with the same name plus _data. The slots
// build their own Recorder and search, so nothing carries over from one row to the next.
class SearchOptionsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void search_holdsAndSteps_asItsOptionsSay_data() {
    QTest::addColumn<QString>("range");  // start end step current
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expectedLog");

    const QString r = QStringLiteral("100 110 1 100");
    QTest::newRow("defaults: a loud block holds, the first quiet one steps on")
        << r << "" << "up q l l q q" << "T100 T101 B101 E101:stepped:2 T102 T103";
    // The peak must be above the level to hold; a peak equal to the level still counts as quiet.
    QTest::newRow("defaults: peak 1024 steps, 1025 holds")
        << r << "" << "up p1024 p1025 q" << "T100 T101 B101 E101:stepped:1 T102";

    QTest::newRow("raised hold level lets a weaker channel pass")
        << r << "hold=5000" << "up p5000 p5001 q" << "T100 T101 B101 E101:stepped:1 T102";
    // As the peak must be above the level, a block of peak 0 steps on even at level 0, and peak 1
    // is enough to hold on 101.
    QTest::newRow("hold level 0 holds on any sound") << r << "hold=0" << "up p0 p1" << "T100 T101 B101";

    // 300 ms are 3 blocks of 100 ms, counted anew from the latest loud block. The loud blocks are
    // 0 and 4, blocks 5 to 7 are hang time and block 8 steps on. The hold covers blocks 0 to 7, so
    // its length is 8 and the block that ends it is not counted.
    QTest::newRow("hang time keeps the channel across a pause")
        << r << "hang=300" << "up l q q q l q q q q" << "T100 B100 E100:stepped:8 T101";
    QTest::newRow("hang time is rounded up to whole blocks")
        << r << "hang=250" << "up l q q q q" << "T100 B100 E100:stepped:4 T101";
    QTest::newRow("hang time of 1 ms is one block") << r << "hang=1" << "up l q q" << "T100 B100 E100:stepped:2 T101";
    QTest::newRow("hang time does not slow a quiet frequency")
        << r << "hang=500" << "up q q" << "T100 T101 T102";
    // Block 6 is more than 3 blocks after the loud block 0, so it steps on at once. The length
    // stays 1, because the hold was never brought up to the blocks that were lost.
    QTest::newRow("hang time counts blocks the search never saw")
        << r << "hang=300" << "up l gap5 q" << "T100 B100 E100:stepped:1 T101";

    // Upward, the search turns back to Start on reaching End, so this range visits 100, 101 and
    // 102 but not 103. Downward it is the other way round: End is visited and Start is not.
    const QString ring = QStringLiteral("100 103 1 100");
    // 1 s is 10 blocks. The eleventh loud block ends the hold and steps to 101, but starts no hold
    // there; only a later block is judged for the new frequency.
    QTest::newRow("longest hold steps on while loud, the channel holds again next pass")
        << ring << "longest=1" << "up l*11 q q l"
        << "T100 B100 E100:longest:10 T101 T102 T100 B100";
    // The hang time alone would last 20 blocks. One loud and nine quiet blocks make up the 10
    // allowed, the tenth quiet one steps on, and the other five step one frequency each.
    QTest::newRow("longest hold counts the hang time")
        << ring << "longest=1 hang=2000" << "up l q*15"
        << "T100 B100 E100:longest:10 T101 T102 T100 T101 T102 T100";
    // The loud blocks are numbers 0, 6 and 10. Block 10 comes ten blocks after the start and ends
    // the hold, whose last block is still 6, which gives 7.
    QTest::newRow("longest hold counts blocks the search never saw")
        << r << "longest=1" << "up l gap5 l gap3 l" << "T100 B100 E100:longest:7 T101";

    // Hang time and longest hold keep their meaning in time at every step time.
    QTest::newRow("step 50: hang time of 300 ms is 6 blocks")
        << r << "step=50 hang=300" << "up l q*7" << "T100 B100 E100:stepped:7 T101";
    QTest::newRow("step 25: hang time of 300 ms is 12 blocks")
        << r << "step=25 hang=300" << "up l q*13" << "T100 B100 E100:stepped:13 T101";
    // 30 ms are more than one block of 25 ms, so the hang time is 2 blocks: the hold is 3 blocks
    // long and the third quiet block steps on.
    QTest::newRow("step 25: hang time is rounded up to whole blocks")
        << r << "step=25 hang=30" << "up l q q q" << "T100 B100 E100:stepped:3 T101";
    QTest::newRow("step 50: longest hold of 1 s is 20 blocks")
        << ring << "step=50 longest=1" << "up l*21" << "T100 B100 E100:longest:20 T101";
    QTest::newRow("step 25: longest hold of 1 s is 40 blocks")
        << ring << "step=25 longest=1" << "up l*41" << "T100 B100 E100:longest:40 T101";
    QTest::newRow("step 25: quiet blocks step one each") << r << "step=25" << "up q q q" << "T100 T101 T102 T103";
    // The length tells the two readings apart: 300 ms are 3 blocks at 100 ms and give a hold of 4,
    // while blocks of 75 ms would give 4 and a hold of 5.
    QTest::newRow("a step time that is not 100, 50 or 25 counts as 100")
        << r << "step=75 hang=300" << "up l q*4" << "T100 B100 E100:stepped:4 T101";

    QTest::newRow("skipped frequencies are passed over upward")
        << "100 105 1 100" << "skip=101,102" << "up q q" << "T100 T103 T104";
    // From 103 the next step reaches End and wraps to 100; as that is skipped, the same block goes
    // on to 101.
    QTest::newRow("skipped start is passed over after the wrap upward")
        << "100 104 1 102" << "skip=100" << "up q q q" << "T102 T103 T101 T102";
    // Downward, 101 is followed by the wrap to 104, which is skipped, so the block lands on 103.
    QTest::newRow("skipped end is passed over after the wrap downward")
        << "100 104 1 102" << "skip=104" << "down q q q" << "T102 T101 T103 T102";
    QTest::newRow("a skip that runs into the end wraps upward")
        << "100 104 1 102" << "skip=103" << "up q" << "T102 T100";
    QTest::newRow("a skip that runs into the start wraps downward")
        << "100 104 1 102" << "skip=101" << "down q" << "T102 T104";
    // The single T100 comes from the up command, which tunes even a skipped frequency. After that
    // no block tunes anything, and the loud one starts no hold.
    QTest::newRow("every reachable frequency skipped: stays, no retuning")
        << ring << "skip=100,101,102" << "up q q l q" << "T100";
    // Here the way round leads back to 100, which is not skipped, so it counts as a step and is
    // tuned again. Compare the row above, where there is no frequency to land on.
    QTest::newRow("only the current frequency left: retuned on each block like a step of 0")
        << ring << "skip=101,102" << "up q q" << "T100 T100 T100";
    QTest::newRow("step 0 on a skipped frequency stays without retuning")
        << "100 110 0 105" << "skip=105" << "up q" << "T105";
    QTest::newRow("a loud block on a skipped frequency does not hold")
        << r << "skip=100" << "up l" << "T100 T101";
    QTest::newRow("hand tuning and search commands tune skipped frequencies")
        << r << "skip=101,102" << "up tu up down" << "T100 T101 T102 T101";

    // The first loud block after the skip only leaves 100; the second is the one that holds on
    // 101.
    QTest::newRow("skip this frequency while held steps on at the next block")
        << r << "" << "up l skip l l" << "T100 B100 E100:skipped:1 T101 B101";
    // No search has run yet, so the skip applies to 102 from the Current field. The up command
    // still tunes 102, but the last block passes over it from 101 to 103.
    QTest::newRow("skip this frequency before a search takes the Current field")
        << "100 104 1 102" << "" << "skip up q q q q" << "T102 T103 T100 T101 T103";
    QTest::newRow("skipped frequencies are kept until cleared")
        << ring << "" << "up skip q q q" << "T100 T101 T102 T101";
    QTest::newRow("cleared skipped frequencies are tuned again")
        << ring << "" << "up skip clear q q q" << "T100 T101 T102 T100";

    QTest::newRow("stop ends a hold") << r << "" << "up l stop q" << "T100 B100 E100:stop:1";
    // Tuning by hand is not bound by the range: it goes to 99, below Start. The hold is reported
    // as ended before the new frequency is tuned.
    QTest::newRow("hand tuning ends a hold") << r << "hang=1000" << "up l td" << "T100 B100 E100:hand:1 T99";
    QTest::newRow("a search command ends a hold") << r << "" << "up l l up" << "T100 B100 E100:command:2 T101";
    QTest::newRow("the window ending ends a hold") << r << "" << "up l l end" << "T100 B100 E100:window:2";
    QTest::newRow("the window ending without a hold says nothing") << r << "" << "up q end" << "T100 T101";

    // Peak 3000 is below the level and steps to 101. The hold runs from block 1 to block 5, with
    // the last loud block at 3 and 200 ms of hang time after it. Block 6 steps on over 102 to 103.
    QTest::newRow("all options together")
        << "100 106 1 100" << "hold=5000 hang=200 longest=60 skip=102" << "up p3000 p9000 q p9000 q q q q"
        << "T100 T101 B101 E101:stepped:5 T103 T104";
  }

  void search_holdsAndSteps_asItsOptionsSay() {
    QFETCH(QString, range);
    QFETCH(QString, options);
    QFETCH(QString, script);
    QFETCH(QString, expectedLog);

    const QStringList fields = range.split(QLatin1Char(' '));
    Recorder recorder;
    recorder.fields = {fields[0].toStdU16String(), fields[1].toStdU16String(),
                       fields[2].toStdU16String(), fields[3].toStdU16String()};
    // The recorder is passed once as the view and once as the tuner. It is declared before the
    // search and therefore destroyed after it.
    SearchController search(recorder, recorder);
    search.SetOptions(ParseOptions(options));
    search.SetHoldListener(&recorder);
    RunScript(search, recorder, script);
    QCOMPARE(recorder.log.join(QLatin1Char(' ')), expectedLog);
  }

  void search_saysWhatItDidWithEachBlock_data() {
    QTest::addColumn<QString>("range");  // start end step current
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("activities");

    const QString r = QStringLiteral("100 110 1 100");
    // Without a search even a loud block starts no hold.
    QTest::newRow("no search: the level only") << r << "" << "q l" << "stopped stopped";
    QTest::newRow("steps, holds, hang time, steps on")
        << r << "hang=200" << "up q l q q q" << "stepped holding hang hang stepped";
    QTest::newRow("a stop between blocks: stopped from the next block on")
        << r << "" << "up l stop q" << "holding stopped";
    QTest::newRow("passing a skipped frequency") << r << "skip=101" << "up q q" << "skippedPast stepped";
    // The word is skippedPast even though no other frequency was passed over: leaving the current
    // one because it is skipped counts as well.
    QTest::newRow("stepping off a frequency just skipped") << r << "" << "up l skip l" << "holding skippedPast";
    QTest::newRow("everything skipped: nowhere to go") << "100 102 1 100" << "skip=100,101" << "up q l" << "nowhere nowhere";
    QTest::newRow("longest hold steps on while loud")
        << "100 103 1 100" << "longest=1" << "up l*10 l" << "holding holding holding holding holding holding "
                                                         "holding holding holding holding stepped";
    // All of this range is below zero. The frequencies are stepped through as usual, but a loud
    // block starts no hold on them.
    QTest::newRow("outside the receiver's range a loud block steps on")
        << "-10 0 1 -5" << "" << "up l l" << "stepped stepped";
  }

  // One word per block, and the hold it reports is the search's own, brought up to the block.
  void search_saysWhatItDidWithEachBlock() {
    QFETCH(QString, range);
    QFETCH(QString, options);
    QFETCH(QString, script);
    QFETCH(QString, activities);

    const QStringList fields = range.split(QLatin1Char(' '));
    Recorder recorder;
    recorder.fields = {fields[0].toStdU16String(), fields[1].toStdU16String(),
                       fields[2].toStdU16String(), fields[3].toStdU16String()};
    SearchController search(recorder, recorder);
    // Switches on the comparisons in OnSearchProgress. It can only be set here, since the search
    // needs the recorder for its own construction.
    recorder.search = &search;
    search.SetOptions(ParseOptions(options));
    search.SetHoldListener(&recorder);
    RunScript(search, recorder, script);
    QCOMPARE(recorder.activities.join(QLatin1Char(' ')), activities);
  }

  void listSearch_visitsTheEnabledChannels_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("current");  // the "Current:" field
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expectedLog");
    QTest::addColumn<QString>("activities");

    const QString list = QStringLiteral("300 100 200- 400");  // not sorted: the user's order
    QTest::newRow("upward in list order, wrapping, the locked-out one never tuned")
        << list << "300" << "" << "up q q q q" << "T300 T100 T400 T300 T100" << "stepped stepped stepped stepped";
    QTest::newRow("downward in reverse order, wrapping")
        << list << "300" << "" << "down q q q" << "T300 T400 T100 T300" << "stepped stepped stepped";
    QTest::newRow("from a kHz not in the list: the first channel upward")
        << list << "150" << "" << "up q" << "T300 T100" << "stepped";
    QTest::newRow("from a kHz not in the list: the last channel downward")
        << list << "150" << "" << "down q" << "T400 T100" << "stepped";
    // No script word here is a block, so the list of activities stays empty. The locked-out 200
    // still gives the place to go on from, which makes 400 the next channel.
    QTest::newRow("from a locked-out channel: the next enabled one in the search's way")
        << list << "200" << "" << "up" << "T400" << "";
    QTest::newRow("Start, End and Step play no part")
        << list << "100" << "" << "up q" << "T100 T400" << "stepped";
    QTest::newRow(">> while searching moves one channel on, << one back")
        << list << "300" << "" << "up up down" << "T300 T100 T300" << "";
    QTest::newRow("> and < tune the next and previous enabled channel, before any search too")
        << list << "100" << "" << "tu tu td td td" << "T400 T300 T400 T100 T300" << "";
    QTest::newRow("a loud channel holds, the search goes on in list order after it")
        << list << "300" << "" << "up l l q q" << "T300 B300 E300:stepped:2 T100 T400" << "holding holding stepped stepped";
    QTest::newRow("a list of one: retuned on each quiet block like a step of 0")
        << "433000" << "0" << "" << "up q l q" << "T433000 T433000 B433000 E433000:stepped:1 T433000"
        << "stepped holding stepped";
    // The search has to remember its place in the list and not just the kHz. Looking up 100 afresh
    // on each step would find the first entry again and never reach 200.
    QTest::newRow("two channels on one kHz are both visited in turn")
        << "100 100 200" << "100" << "" << "up q q q" << "T100 T100 T200 T100" << "stepped stepped stepped";
    // Not even the commands tune here, unlike a list whose channels are enabled but skipped. The
    // three words belong to the three blocks; the commands in between report nothing.
    QTest::newRow("all locked out: the search stays and sends nothing")
        << "100- 200-" << "100" << "" << "up q l tu td down q" << "" << "nowhere nowhere nowhere";
    QTest::newRow("an empty list: the same") << "" << "100" << "" << "up q" << "" << "nowhere";

    QTest::newRow("hang time keeps a channel across a pause")
        << list << "300" << "hang=200" << "up l q q q" << "T300 B300 E300:stepped:3 T100" << "holding hang hang stepped";
    QTest::newRow("longest hold steps on to the next channel while loud")
        << list << "300" << "longest=1" << "up l*12" << "T300 B300 E300:longest:10 T100 B100"
        << "holding holding holding holding holding holding holding holding holding holding stepped holding";
    // With 100 and 400 skipped and 200 locked out, the way round ends on 300 again. It is tuned
    // once more, and the word is skippedPast because skipped channels lay on the way.
    QTest::newRow("skipped kHz are passed over, wrapping")
        << list << "300" << "skip=100,400" << "up q q" << "T300 T300 T300" << "skippedPast skippedPast";
    QTest::newRow("skipping the held channel steps on to the next one not skipped")
        << list << "300" << "skip=100" << "up l skip l" << "T300 B300 E300:skipped:1 T400" << "holding skippedPast";
    QTest::newRow("every enabled channel skipped: stays, no retuning")
        << list << "300" << "skip=300,100,400" << "up q l" << "T300" << "nowhere nowhere";
  }

  // What the receiver is sent and what the hits hear, with the options working as in the range.
  void listSearch_visitsTheEnabledChannels() {
    QFETCH(QString, list);
    QFETCH(QString, current);
    QFETCH(QString, options);
    QFETCH(QString, script);
    QFETCH(QString, expectedLog);
    QFETCH(QString, activities);

    Recorder recorder;
    // Start, End and Step are far from the listed kHz, so a search that used them would tune
    // frequencies no row expects.
    recorder.fields = {u"5000", u"6000", u"7", current.toStdU16String()};
    SearchController search(recorder, recorder);
    recorder.search = &search;
    search.SetOptions(ParseOptions(options));
    search.SetChannelList(ParseList(list));
    search.SetHoldListener(&recorder);
    RunScript(search, recorder, script);
    QCOMPARE(recorder.log.join(QLatin1Char(' ')), expectedLog);
    QCOMPARE(recorder.activities.join(QLatin1Char(' ')), activities);
  }

  // Back to the range, the search steps by Step again from where the list left it.
  void listSearch_givesWayToTheRange_whenTheListIsTakenAway() {
    Recorder recorder;
    recorder.fields = {u"100", u"110", u"1", u"100"};
    SearchController search(recorder, recorder);
    // The Current field, 100, is not in this list, so the search begins with its first channel,
    // 105.
    search.SetChannelList(ParseList(QStringLiteral("105 102")));
    RunScript(search, recorder, QStringLiteral("up q"));
    // The search keeps running when the list is taken away: without a new command the next quiet
    // block steps from 102 to 103, by the Step of 1.
    search.SetChannelList(std::nullopt);
    RunScript(search, recorder, QStringLiteral("q q"));
    QCOMPARE(recorder.log.join(QLatin1Char(' ')), QStringLiteral("T105 T102 T103 T104"));
  }

  // Blocks known only by their peak count up one by one, as numbered blocks would.
  void onProcessByPeak_countsBlocksForTheOptions() {
    Recorder recorder;
    recorder.fields = {u"100", u"110", u"1", u"100"};
    SearchController search(recorder, recorder);
    SearchOptions options;
    options.hangTimeMs = 200;
    search.SetOptions(options);
    search.SetHoldListener(&recorder);
    search.OnSearchUp();
    // The hang time is 2 blocks, so the fourth block steps on. If these blocks did not count up,
    // the hang time would never run out.
    for (const int peak : {16000, 0, 0, 0}) search.OnProcess(peak);
    QCOMPARE(recorder.log.join(QLatin1Char(' ')), QStringLiteral("T100 B100 E100:stepped:3 T101"));
  }

  void setOptions_clampsValuesIntoRange() {
    Recorder recorder;
    SearchController search(recorder, recorder);
    SearchOptions options;
    options.holdLevel = -5;
    options.hangTimeMs = 999999;
    options.longestHoldS = -1;
    options.stepTimeMs = 10;
    // Five entries too many, all the same kHz. The size expected below shows that the limit is on
    // the number of entries and that repeated ones are not merged.
    options.skippedFrequencies.assign(velmora::kMaxSkippedFrequencies + 5, 7);
    search.SetOptions(options);
    // 10 ms is not an accepted step time, so it becomes the normal block length and not the
    // nearest accepted value.
    QCOMPARE(search.Options().stepTimeMs, velmora::kBlockMs);
    QCOMPARE(search.Options().holdLevel, 0);
    QCOMPARE(search.Options().hangTimeMs, velmora::kMaxHangTimeMs);
    QCOMPARE(search.Options().longestHoldS, 0);
    QCOMPARE(search.Options().skippedFrequencies.size(), velmora::kMaxSkippedFrequencies);
  }

  void skipCurrent_addsNothing_whenAlreadySkippedOrTheListIsFull() {
    Recorder recorder;
    recorder.fields = {u"0", u"5000", u"1", u"0"};
    SearchController search(recorder, recorder);
    search.OnSearchUp();
    QVERIFY(search.SkipCurrent());
    QVERIFY(!search.SkipCurrent());
    QCOMPARE(search.Options().skippedFrequencies, (std::vector<std::int32_t>{0}));
    // Starts at 1 because the skipped 0 already takes one place. Each round tunes to a frequency
    // not yet in the list, so every skip must be accepted until the list is full.
    for (std::size_t i = 1; i < velmora::kMaxSkippedFrequencies; ++i) {
      search.OnTuneUp();
      QVERIFY(search.SkipCurrent());
    }
    // Moves to a new frequency first, so that the refusal can only come from the full list and not
    // from a repeated entry.
    search.OnTuneUp();
    QVERIFY(!search.SkipCurrent());
    QCOMPARE(search.Options().skippedFrequencies.size(), velmora::kMaxSkippedFrequencies);
  }
};

// Creates no application object. The tests call the search directly and need no event loop; one
// that waits for timers or queued signals would need another main macro.
QTEST_APPLESS_MAIN(SearchOptionsTest)
#include "tst_search_options.moc"
