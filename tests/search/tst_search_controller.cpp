// SPDX-License-Identifier: GPL-3.0-or-later
// The search walked through its commands and audio blocks with a recording window and tuner.
//
// Each row gives the four field texts and a script of user commands and blocks; the expected
// result is the log of everything the search did to the receiver and the window:
//   T<f>  tuned f        F<f>  showed f (display, then "Current:")        L<p>  level bar at p
// Script words: up (">>"), down ("<<"), stop, tu (">"), td ("<"), q (a quiet block, peak 0),
// p<N> (a block of peak N), step=<text> / cur=<text> (the user types into a field).
#include <QtTest>

#include <cstdint>
#include <string>

#include "search/search_controller.h"

using velmora::SearchController;
using velmora::SearchFields;
using velmora::SearchMode;

namespace {

// Stands in for the window and the receiver. Showing a frequency writes it into the
// "Current:" field, as the window does, so the next ">>" reads it back from there.
class RecordingWindow : public velmora::SearchView, public velmora::FrequencyTuner {
 public:
  SearchFields fields;
  QStringList log;

  SearchFields ReadFields() override { return fields; }
  void ShowLevel(std::int32_t level) override { log << QStringLiteral("L%1").arg(level); }
  void ShowFrequency(std::int32_t f) override {
    log << QStringLiteral("F%1").arg(f);
    fields.current = QString::number(f).toStdU16String();
  }
  void Tune(std::int32_t f) override { log << QStringLiteral("T%1").arg(f); }
};

void RunScript(SearchController& search, RecordingWindow& window, const QString& script) {
  const QStringList words = script.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (const QString& word : words) {
    if (word == QLatin1String("up")) search.OnSearchUp();
    else if (word == QLatin1String("down")) search.OnSearchDown();
    else if (word == QLatin1String("stop")) search.OnStop();
    else if (word == QLatin1String("tu")) search.OnTuneUp();
    else if (word == QLatin1String("td")) search.OnTuneDown();
    else if (word == QLatin1String("q")) search.OnProcess(0);
    else if (word.startsWith(QLatin1Char('p'))) search.OnProcess(word.mid(1).toInt());
    else if (word.startsWith(QLatin1String("to="))) search.TuneTo(word.mid(3).toInt());
    else if (word.startsWith(QLatin1String("step="))) window.fields.step = word.mid(5).toStdU16String();
    else if (word.startsWith(QLatin1String("cur="))) window.fields.current = word.mid(4).toStdU16String();
    else QFAIL(qPrintable(QStringLiteral("unknown script word %1").arg(word)));
  }
}

// "T100 F100" for each frequency, as every tuning is followed by showing it.
QString Tunes(std::initializer_list<qint64> frequencies) {
  QStringList out;
  for (qint64 f : frequencies) out << QStringLiteral("T%1 F%1").arg(f);
  return out.join(QLatin1Char(' '));
}

// "F-5" for each frequency outside the receiver's range: shown, never sent.
QString Shows(std::initializer_list<qint64> frequencies) {
  QStringList out;
  for (qint64 f : frequencies) out << QStringLiteral("F%1").arg(f);
  return out.join(QLatin1Char(' '));
}

}  // namespace

class SearchControllerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void search_tunesAndShowsExpectedFrequencies_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expectedLog");
    QTest::addColumn<int>("expectedMode");

    const int up = 1, down = 2, stopped = 0;
    // Upward the end itself is never tuned; reaching it wraps to the start.
    QTest::newRow("up wraps to start and never tunes end")
        << "100" << "103" << "1" << "100" << "up q q q q q"
        << Tunes({100}) + " L0 " + Tunes({101}) + " L0 " + Tunes({102}) + " L0 " + Tunes({100}) +
               " L0 " + Tunes({101}) + " L0 " + Tunes({102})
        << up;
    // Downward the start itself is never tuned; reaching it wraps to the end.
    QTest::newRow("down wraps to end and never tunes start")
        << "100" << "103" << "1" << "103" << "down q q q q q"
        << Tunes({103}) + " L0 " + Tunes({102}) + " L0 " + Tunes({101}) + " L0 " + Tunes({103}) +
               " L0 " + Tunes({102}) + " L0 " + Tunes({101})
        << down;
    QTest::newRow("1024 steps, 1025 holds, quiet again moves on")
        << "100" << "200" << "1" << "100" << "up p1024 p1025 p32768 p1024"
        << Tunes({100}) + " L1024 " + Tunes({101}) + " L1025 L32768 L1024 " + Tunes({102}) << up;
    QTest::newRow("stopped blocks only move the level bar")
        << "100" << "200" << "1" << "100" << "q p5000 p0" << "L0 L5000 L0" << stopped;
    QTest::newRow("stop keeps the frequency, level bar still moves")
        << "100" << "200" << "1" << "100" << "up q stop q p7"
        << Tunes({100}) + " L0 " + Tunes({101}) + " L0 L7" << stopped;
    QTest::newRow("step 0 retunes the same frequency")
        << "100" << "200" << "0" << "150" << "up q q"
        << Tunes({150}) + " L0 " + Tunes({150}) + " L0 " + Tunes({150}) << up;
    QTest::newRow("step 0 upward at or above end jumps to start and stays")
        << "100" << "103" << "0" << "105" << "up q q"
        << Tunes({105}) + " L0 " + Tunes({100}) + " L0 " + Tunes({100}) << up;
    QTest::newRow("start above end upward lands on start every step")
        << "200" << "100" << "1" << "150" << "up q q"
        << Tunes({150}) + " L0 " + Tunes({200}) + " L0 " + Tunes({200}) << up;
    QTest::newRow("start above end downward lands on end every step")
        << "200" << "100" << "1" << "150" << "down q q"
        << Tunes({150}) + " L0 " + Tunes({100}) + " L0 " + Tunes({100}) << down;
    QTest::newRow("up from rest tunes Current, up while running moves one step")
        << "100" << "200" << "1" << "120" << "up up" << Tunes({120, 121}) << up;
    QTest::newRow("down while searching up steps down from the field, no wrap")
        << "100" << "200" << "1" << "100" << "up down" << Tunes({100, 99}) << down;
    QTest::newRow("up after stop starts from the field again")
        << "100" << "200" << "1" << "100" << "up q stop up"
        << Tunes({100}) + " L0 " + Tunes({101, 101}) << up;
    QTest::newRow("up reads the field the user typed")
        << "100" << "200" << "1" << "100" << "up q stop cur=150 up"
        << Tunes({100}) + " L0 " + Tunes({101, 150}) << up;
    QTest::newRow("tune up during a search, the search goes on from there")
        << "100" << "200" << "1" << "100" << "up tu q"
        << Tunes({100, 101}) + " L0 " + Tunes({102}) << up;
    QTest::newRow("a newly typed step waits for the next search command")
        << "100" << "200" << "1" << "100" << "up step=5 q tu up"
        << Tunes({100}) + " L0 " + Tunes({101, 102, 107}) << up;
    QTest::newRow("tune up and down never wrap")
        << "100" << "103" << "1" << "102" << "up stop tu tu td td td td"
        << Tunes({102, 103, 104, 103, 102, 101, 100}) << stopped;
    QTest::newRow("tune before any search acts on the fields")
        << "100" << "200" << "5" << "150" << "tu tu td" << Tunes({155, 160, 155}) << stopped;
    QTest::newRow("tune down before any search acts on the fields")
        << "100" << "200" << "5" << "150" << "td" << Tunes({145}) << stopped;
    // Tuning a chosen frequency (a hit from the list) stops the search; the range and step stay
    // as the last search loaded them, and ">" goes on from the chosen one.
    QTest::newRow("tune to a frequency stops the search and keeps range and step")
        << "100" << "200" << "5" << "100" << "up q step=1 cur=999 to=150 q tu"
        << Tunes({100}) + " L0 " + Tunes({105, 150}) + " L0 " + Tunes({155}) << stopped;
    QTest::newRow("tune to a frequency before any search loads range and step from the fields")
        << "100" << "200" << "5" << "100" << "to=150 tu" << Tunes({150, 155}) << stopped;
    QTest::newRow("step without digits is 0")
        << "100" << "200" << "abc" << "150" << "up q" << Tunes({150}) + " L0 " + Tunes({150}) << up;
    // Frequencies outside the receiver's 0..16777215 kHz are shown but never sent.
    QTest::newRow("negative current") << "0" << "10" << "1" << "-5" << "up" << Shows({-5}) << up;
    QTest::newRow("current beyond 32 bits is clamped")
        << "0" << "10" << "1" << "99999999999" << "up" << Shows({2147483647}) << up;
    QTest::newRow("current below 32 bits is clamped")
        << "0" << "10" << "1" << "-99999999999" << "up" << Shows({-2147483648LL}) << up;
    QTest::newRow("tuning past the 32-bit top wraps around")
        << "0" << "10" << "1" << "2147483647" << "up tu" << Shows({2147483647, -2147483648LL})
        << up;
    QTest::newRow("huge step wraps around instead of overflowing")
        << "-2147483648" << "2147483647" << "2147483647" << "2147483647" << "up q"
        << Shows({2147483647}) + " L0 " + Shows({-2}) << up;
    QTest::newRow("huge downward step wraps around into the range")
        << "-2147483648" << "2147483647" << "2147483647" << "-2147483648" << "down q"
        << Shows({-2147483648LL}) + " L0 " + Tunes({1}) << down;
    QTest::newRow("the range's edges are sent, one past them is not")
        << "-10" << "16777300" << "1" << "16777215" << "up tu stop cur=0 up td td"
        << Tunes({16777215}) + " " + Shows({16777216}) + " " + Tunes({0}) + " " + Shows({-1, -2})
        << up;
    // Past the top edge the search goes on stepping, one step per quiet block, and a loud block
    // there holds nothing, since nothing there was sent.
    QTest::newRow("a search across the top edge sends nothing past it")
        << "16777213" << "16777218" << "1" << "16777214" << "up q q p5000 p5000 q"
        << Tunes({16777214}) + " L0 " + Tunes({16777215}) + " L0 " + Shows({16777216}) +
               " L5000 " + Shows({16777217}) + " L5000 " + Tunes({16777213}) + " L0 " + Tunes({16777214})
        << up;
    QTest::newRow("a loud block below the range holds nothing either")
        << "-3" << "2" << "1" << "-2" << "down p5000 q p5000"
        << Shows({-2}) + " L5000 " + Tunes({2}) + " L0 " + Tunes({1}) + " L5000"
        << down;
  }

  void search_tunesAndShowsExpectedFrequencies() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, step);
    QFETCH(QString, current);
    QFETCH(QString, script);
    QFETCH(QString, expectedLog);
    QFETCH(int, expectedMode);

    RecordingWindow window;
    window.fields = {start.toStdU16String(), end.toStdU16String(), step.toStdU16String(),
                     current.toStdU16String()};
    SearchController search(window, window);
    RunScript(search, window, script);

    QCOMPARE(window.log.join(QLatin1Char(' ')), expectedLog);
    QCOMPARE(static_cast<int>(search.Mode()), expectedMode);
  }

  // A range search from 100 (step 1) with the priority channel 500, looked in on every second
  // (10 blocks of 100 ms): "qN" is N quiet blocks; "steps(a..b)" in the comments is
  // "L0 Ta Fa" for each frequency.
  void priority_isVisitedBetweenSteps_andHeldWhenLoud_data() {
    QTest::addColumn<int>("priority");  // 0: none
    QTest::addColumn<int>("everyS");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("skipped");  // 0: none
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expectedLog");
    const auto steps = [](int from, int to) {
      QStringList out;
      for (int f = from; f <= to; ++f) out << QStringLiteral("L0 T%1 F%1").arg(f);
      return out.join(QLatin1Char(' '));
    };
    const auto quiet = [](int n) { return QStringList(n, QStringLiteral("q")).join(QLatin1Char(' ')); };
    const QString start = Tunes({100}) + " ";
    QTest::newRow("quiet: the 10th block tunes it unseen, the next is judged, then back")
        << 500 << 1 << 0 << 0 << "up " + quiet(13)
        << start + steps(101, 109) + " L0 T500 L0 T109 " + steps(110, 111);
    QTest::newRow("loud: held there and shown; after the hold back where the search was")
        << 500 << 1 << 0 << 0 << "up " + quiet(10) + " p5000 p5000 q q"
        << start + steps(101, 109) + " L0 T500 L5000 F500 L5000 L0 T109 F109 " + steps(110, 110);
    QTest::newRow("a visit due during a hold waits for the hold's end")
        << 500 << 1 << 0 << 0 << "up " + quiet(8) + " p5000 p5000 p5000 p5000 q q"
        << start + steps(101, 108) + " L5000 L5000 L5000 L5000 " + steps(109, 109) + " L0 T500";
    QTest::newRow("a loud block when it is due holds there; the count begins anew")
        << 500 << 1 << 0 << 0 << "up " + quiet(9) + " p5000 " + quiet(10)
        << start + steps(101, 109) + " L5000 " + steps(110, 118) + " L0 T500";
    QTest::newRow("behind a receiver delay of 200 ms two blocks pass before the judged one")
        << 500 << 1 << 200 << 0 << "up " + quiet(15)
        << start + steps(101, 109) + " L0 T500 L0 L0 L0 T109 " + steps(110, 111);
    QTest::newRow("loud behind the delay: held from the judged block")
        << 500 << 1 << 200 << 0 << "up " + quiet(12) + " p5000"
        << start + steps(101, 109) + " L0 T500 L0 L0 L5000 F500";
    QTest::newRow("stop during a visit tunes back")
        << 500 << 1 << 0 << 0 << "up " + quiet(10) + " stop q"
        << start + steps(101, 109) + " L0 T500 T109 L0";
    QTest::newRow(">> during a hold there goes on from the priority channel, as shown")
        << 500 << 1 << 0 << 0 << "up " + quiet(10) + " p5000 up q"
        << start + steps(101, 109) + " L0 T500 L5000 F500 " + Tunes({501}) + " " + steps(502, 502);
    QTest::newRow("no priority channel: the plain search") << 0 << 1 << 0 << 0 << "up " + quiet(12)
                                                           << start + steps(101, 112);
    QTest::newRow("0 s: never") << 500 << 0 << 0 << 0 << "up " + quiet(12) << start + steps(101, 112);
    QTest::newRow("a skipped priority channel is never visited")
        << 500 << 1 << 0 << 500 << "up " + quiet(12) << start + steps(101, 112);
    QTest::newRow("already there when due: no visit")
        << 109 << 1 << 0 << 0 << "up " + quiet(10) << start + steps(101, 110);
  }
  void priority_isVisitedBetweenSteps_andHeldWhenLoud() {
    QFETCH(int, priority);
    QFETCH(int, everyS);
    QFETCH(int, delayMs);
    QFETCH(int, skipped);
    QFETCH(QString, script);
    QFETCH(QString, expectedLog);
    RecordingWindow window;
    window.fields = {u"100", u"1000", u"1", u"100"};
    SearchController search(window, window);
    velmora::SearchOptions options;
    options.receiverDelayMs = delayMs;
    if (skipped != 0) options.skippedFrequencies = {skipped};
    search.SetOptions(options);
    search.SetPriority(priority != 0 ? std::optional<std::int32_t>(priority) : std::nullopt, everyS);
    RunScript(search, window, script);
    QCOMPARE(window.log.join(QLatin1Char(' ')), expectedLog);
  }

  // After a hold on the priority channel a list search goes on from the very channel it left,
  // also when another channel of the list is on the same kHz.
  void priority_holdEnded_listSearchGoesOnFromTheChannelItLeft() {
    RecordingWindow window;
    window.fields = {u"0", u"0", u"0", u"1020"};
    SearchController search(window, window);
    search.SetChannelList(velmora::ChannelWalk({{1010, true}, {1000, true}, {1020, true}, {1000, true}}));
    search.SetPriority(500, 1);
    // Nine steps from the third channel end on the fourth (1000 kHz, as the second is).
    RunScript(search, window, QStringLiteral("up q q q q q q q q q"));
    window.log.clear();
    RunScript(search, window, QStringLiteral("q p5000 q q"));
    QCOMPARE(window.log.join(QLatin1Char(' ')), QStringLiteral("L0 T500 L5000 F500 L0 T1000 F1000 L0 T1010 F1010"));
  }

  void onProcess_makesAtMostOneStepPerBlock_overManyBlocks() {
    RecordingWindow window;
    window.fields = {u"433000", u"433200", u"1", u"433000"};
    SearchController search(window, window);
    search.OnSearchUp();
    window.log.clear();
    for (int block = 0; block < 1000; ++block) search.OnProcess(block % 3 == 0 ? 2000 : 0);
    // 1000 blocks, a third of them loud: 666 steps around a 200-wide ring.
    QCOMPARE(window.log.count(QStringLiteral("L0")) + window.log.count(QStringLiteral("L2000")),
             1000);
    const qsizetype tunes = std::count_if(window.log.cbegin(), window.log.cend(),
                                          [](const QString& e) { return e.startsWith(u'T'); });
    QCOMPARE(tunes, qsizetype{666});
    QCOMPARE(search.Current(), 433000 + (666 % 200));
  }
};

QTEST_APPLESS_MAIN(SearchControllerTest)
#include "tst_search_controller.moc"
