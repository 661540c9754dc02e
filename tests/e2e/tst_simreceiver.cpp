// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated receiver's own logic: scenario files, what it hears when, the report log line,
// the command line, and the tone it plays.
#include <QtTest>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "dongle_protocol.h"
#include "options.h"
#include "scenario.h"
#include "tone_synth.h"
#include "tuning_feed.h"

using namespace simreceiver;

namespace {

// Lays the frequency out least significant byte first in bytes 2 to 4, after a zero report ID and
// the command byte 0x64. 433000 is 0x069B68, so the bytes are 68 9b 06. Bits above the 24th are
// dropped, and the remaining 60 bytes stay zero.
std::array<std::uint8_t, 65> SetFrequencyReport(std::uint32_t frequency) {
  std::array<std::uint8_t, 65> report{};
  report[1] = 0x64;
  report[2] = static_cast<std::uint8_t>(frequency & 0xFF);
  report[3] = static_cast<std::uint8_t>((frequency >> 8) & 0xFF);
  report[4] = static_cast<std::uint8_t>((frequency >> 16) & 0xFF);
  return report;
}

// Each sample is widened to 32 bits before its sign is removed, so -32768 counts as 32768, a value
// that does not fit in 16 bits. An empty vector gives 0.
std::int32_t Peak(const std::vector<std::int16_t>& samples) {
  std::int32_t peak = 0;
  for (const std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<std::int32_t>(s)));
  return peak;
}

}  // namespace

// The slots share no members, so each test builds its own input and can be run alone.
class TestSimReceiver : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Qt Test pairs a slot with its table by name: the one ending in _data runs first, then the test
  // runs once for each row. Renaming one without the other breaks the pair.
  void parseScenario_acceptsGoodTextAndNamesTheBadLine_data();
  void parseScenario_acceptsGoodTextAndNamesTheBadLine();
  void levelAt_followsSpansAndPeriods_data();
  void levelAt_followsSpansAndPeriods();
  void builtinScenarios_parse();
  void decodeSetFrequency_readsOnlySetFrequencyReports_data();
  void decodeSetFrequency_readsOnlySetFrequencyReports();
  void formatLogLine_givesTimeDeviceFrequencyAndEveryByte();
  void parseOptions_acceptsTheCommandLineAndRefusesMistakes_data();
  void parseOptions_acceptsTheCommandLineAndRefusesMistakes();
  void toneSynth_reachesTheLevelExactly_inEveryPeriod();
  void toneSynth_keepsNoiseWithinItsLevel();
  void tuningFeed_isHeardAtOnce_withoutDelay();
  void tuningFeed_holdsEachTuningBackByTheDelay_inOrder();
};

void TestSimReceiver::parseScenario_acceptsGoodTextAndNamesTheBadLine_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("error");  // empty: valid
  QTest::addColumn<int>("noise");
  QTest::addColumn<int>("channels");
  // An empty text is a valid scenario with silence as its default: noise 0 and no channels.
  QTest::newRow("empty") << "" << "" << 0 << 0;
  QTest::newRow("noise only") << "noise 300\n" << "" << 300 << 0;
  QTest::newRow("comments and blank lines")
      << "# on the air\n\n  noise 10   # hiss\nchannel 433050 level 16000\n" << "" << 10 << 1;
  // Mixes time forms on purpose: a bare 0, seconds, milliseconds, and an end without a unit. This
  // row checks that they are accepted, while levelAt_followsSpansAndPeriods checks what spans
  // mean.
  QTest::newRow("spans, units and a period")
      << "channel 1 level 5 on 0-10s,20s-30s every 40s\nchannel 2 level 5 on 500ms-1.5\n" << "" << 0 << 2;
  QTest::newRow("open-ended span") << "channel 433050 level 1 on 5s-\n" << "" << 0 << 1;
  // The carriage return must not end up as part of the last number on a line, or "3\r" and "9\r"
  // would be refused as levels.
  QTest::newRow("windows line ends") << "noise 3\r\nchannel 7 level 9\r\n" << "" << 3 << 1;
  // Lines are counted from 1, and the good first line does not hide the bad second one. In rows
  // that expect an error, the noise and channel columns are not compared.
  QTest::newRow("unknown statement") << "noise 1\nsignal 5\n" << "line 2: unknown statement 'signal'" << 0 << 0;
  QTest::newRow("channel without level") << "channel 433050\n" << "line 1: channel needs a level" << 0 << 0;
  // 40000 does not fit in a signed 16-bit sample, which ends at 32767.
  QTest::newRow("level too high") << "channel 1 level 40000\n" << "line 1: bad level '40000'" << 0 << 0;
  QTest::newRow("negative level") << "channel 1 level -5\n" << "line 1: bad level '-5'" << 0 << 0;
  QTest::newRow("frequency not a number") << "channel abc level 5\n" << "line 1: bad frequency 'abc'" << 0 << 0;
  // 16777216 is 2^24, one more than the three frequency bytes of a report can carry.
  QTest::newRow("frequency beyond 24 bits") << "channel 16777216 level 5\n" << "line 1: bad frequency" << 0 << 0;
  QTest::newRow("span backwards") << "channel 1 level 5 on 10s-5s\n" << "line 1: bad spans '10s-5s'" << 0 << 0;
  QTest::newRow("span without dash") << "channel 1 level 5 on 10s\n" << "line 1: bad spans" << 0 << 0;
  QTest::newRow("trailing comma") << "channel 1 level 5 on 0-1s,\n" << "line 1: bad spans" << 0 << 0;
  // The leading dash is a minus sign here, not the separator of a span with its start left out. A
  // span may lack its end, as in "5s-", but not begin like this.
  QTest::newRow("negative time") << "channel 1 level 5 on -1s-2s\n" << "line 1: bad spans" << 0 << 0;
  QTest::newRow("value missing") << "channel 1 level 5 on\n" << "line 1: 'on' needs a value" << 0 << 0;
  QTest::newRow("unknown word") << "channel 1 level 5 loud yes\n" << "line 1: unknown word 'loud'" << 0 << 0;
  QTest::newRow("zero period") << "channel 1 level 5 every 0s\n" << "line 1: bad period" << 0 << 0;
  QTest::newRow("span beyond the period")
      << "channel 1 level 5 on 0-10s every 5s\n" << "line 1: spans must end within the period" << 0 << 0;
  // A span without an end can never finish inside a period, so it gets the same error as one that
  // is too long.
  QTest::newRow("open span with a period")
      << "channel 1 level 5 on 1s- every 5s\n" << "line 1: spans must end within the period" << 0 << 0;
  QTest::newRow("noise twice the words") << "noise 1 2\n" << "line 1: noise needs one level" << 0 << 0;
}

void TestSimReceiver::parseScenario_acceptsGoodTextAndNamesTheBadLine() {
  QFETCH(QString, text);
  QFETCH(QString, error);
  QFETCH(int, noise);
  QFETCH(int, channels);
  const std::string utf8 = text.toStdString();
  const ScenarioParseResult result = ParseScenario(utf8);
  if (error.isEmpty()) {
    // QVERIFY2 leaves the function when it fails, so the lines below may use the scenario without
    // checking again.
    QVERIFY2(result.scenario.has_value(), result.error.c_str());
    QCOMPARE(result.scenario->noiseLevel, noise);
    QCOMPARE(static_cast<int>(result.scenario->channels.size()), channels);
  } else {
    QVERIFY(!result.scenario.has_value());
    QVERIFY2(QString::fromStdString(result.error).startsWith(error), result.error.c_str());
  }
}

void TestSimReceiver::levelAt_followsSpansAndPeriods_data() {
  QTest::addColumn<int>("frequency");
  QTest::addColumn<int>("timeMs");
  QTest::addColumn<int>("level");
  // See the scenario in the test function.
  QTest::newRow("always-on channel") << 100 << 123456 << 16000;
  QTest::newRow("nothing on another frequency") << 101 << 0 << 0;
  // Spans include their start and exclude their end: 1s-2s is on from 1000 to 1999 ms and off at
  // 2000. The next three rows pin down both edges.
  QTest::newRow("span: first instant") << 200 << 1000 << 5000;
  QTest::newRow("span: just before its end") << 200 << 1999 << 5000;
  QTest::newRow("span: its end is already off") << 200 << 2000 << 0;
  QTest::newRow("span: before it") << 200 << 999 << 0;
  QTest::newRow("second span") << 200 << 3500 << 5000;
  // Spans are measured from the start of the current period. With a period of 10 s, 20500 ms is
  // 500 ms into the third one, inside 0-1s, while 21500 ms is 1500 ms into it and therefore off.
  QTest::newRow("periodic: on in the third period") << 300 << 20500 << 7000;
  QTest::newRow("periodic: off in the third period") << 300 << 21500 << 0;
  QTest::newRow("open-ended span, long after") << 400 << 999999 << 9000;
  QTest::newRow("open-ended span, before") << 400 << 4999 << 0;
  // 20000 + 20000 is 40000, which is held at the 16-bit maximum of 32767.
  QTest::newRow("two channels on one frequency add up, clamped") << 500 << 0 << 32767;
}

void TestSimReceiver::levelAt_followsSpansAndPeriods() {
  QFETCH(int, frequency);
  QFETCH(int, timeMs);
  QFETCH(int, level);
  const ScenarioParseResult parsed = ParseScenario(
      "channel 100 level 16000\n"
      "channel 200 level 5000 on 1s-2s,3s-4s\n"
      "channel 300 level 7000 on 0-1s every 10s\n"
      "channel 400 level 9000 on 5s-\n"
      "channel 500 level 20000\n"
      "channel 500 level 20000\n");
  QVERIFY(parsed.scenario);
  QCOMPARE(parsed.scenario->LevelAt(frequency, timeMs), level);
}

void TestSimReceiver::builtinScenarios_parse() {
  for (const char* name : {"quiet", "one-channel", "demo"}) {
    const auto text = BuiltinScenarioText(name);
    QVERIFY2(text.has_value(), name);
    const ScenarioParseResult parsed = ParseScenario(*text);
    QVERIFY2(parsed.scenario.has_value(), parsed.error.c_str());
    // Background noise must stay below the hold level, or a quiet channel would hold a search.
    QVERIFY(parsed.scenario->noiseLevel <= 1024);
  }
  // An unknown name gives an empty result, not a default scenario.
  QVERIFY(!BuiltinScenarioText("loud").has_value());
}

void TestSimReceiver::decodeSetFrequency_readsOnlySetFrequencyReports_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("frequency");  // -1: not a set-frequency report
  auto report = [](std::uint32_t f) {
    const auto r = SetFrequencyReport(f);
    // The QByteArray constructor copies the bytes, so the row stays valid after the local array is
    // gone.
    return QByteArray(reinterpret_cast<const char*>(r.data()), static_cast<qsizetype>(r.size()));
  };
  QTest::newRow("433000 kHz") << report(433000) << 433000;
  // Zero is a frequency like any other and must stay distinct from "not a set-frequency report".
  QTest::newRow("0 kHz") << report(0) << 0;
  QTest::newRow("largest 24-bit value") << report(0xFFFFFF) << 0xFFFFFF;
  QByteArray otherCommand = report(433000);
  // The rest of the report stays valid, so the command byte alone must cause the refusal. The row
  // with another report ID does the same for byte 0.
  otherCommand[1] = 0x65;
  QTest::newRow("another command") << otherCommand << -1;
  QByteArray numbered = report(433000);
  numbered[0] = 0x01;
  QTest::newRow("another report ID") << numbered << -1;
  // Four bytes end before the top frequency byte at index 4. The next row has five, the shortest
  // report that holds the whole frequency.
  QTest::newRow("too short") << report(433000).left(4) << -1;
  QTest::newRow("just the command bytes") << report(433000).left(5) << 433000;
}

void TestSimReceiver::decodeSetFrequency_readsOnlySetFrequencyReports() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, frequency);
  const auto decoded = DecodeSetFrequency(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
  // -1 can stand for "no value" because a 24-bit frequency is never negative.
  QCOMPARE(decoded.value_or(-1), frequency);
}

void TestSimReceiver::formatLogLine_givesTimeDeviceFrequencyAndEveryByte() {
  const auto report = SetFrequencyReport(433000);
  // 1250007 microseconds are printed as seconds with six decimals, zeros included, giving
  // 1.250007. The 12 microseconds further down become 0.000012.
  const std::string line = FormatLogLine(std::chrono::microseconds(1250007), "dongle", 0, report);
  std::string expected = "1.250007 dongle 0 freq 433000 report 00 64 68 9b 06";
  // The literal above ends with byte 4, so the 60 zero bytes from 5 to 64 are added here.
  for (int i = 5; i < 65; ++i) expected += " 00";
  QCOMPARE(line, expected);

  // Not a set-frequency report, so the frequency is logged as a dash, but its bytes are still
  // written out in full.
  std::array<std::uint8_t, 3> other{0xAB, 0x01, 0xFF};
  QCOMPARE(FormatLogLine(std::chrono::microseconds(12), "decoy", 2, other),
           std::string("0.000012 decoy 2 freq - report ab 01 ff"));
}

void TestSimReceiver::parseOptions_acceptsTheCommandLineAndRefusesMistakes_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("error");  // empty: valid
  QTest::newRow("just a program") << QStringList{"--", "velmora"} << "";
  // The indexes given here fit the count: with two dongles, 0 and 1 both exist.
  QTest::newRow("everything")
      << QStringList{"--scenario", "demo", "--sink", "velmora_b", "--log", "/tmp/x", "--dongles", "2",
                     "--decoy", "--never-answers", "1", "--refuses-open", "0", "--reply-delay", "5",
                     "--write-delay", "200", "--audio-delay", "80",
                     "--remove-at", "1.5", "--replug-at", "3", "--preload", "/x.so", "--", "velmora", "/s1"}
      << "";
  QTest::newRow("no dongles") << QStringList{"--dongles", "0", "--", "velmora"} << "";
  // Parsing stops at "--". The "x" after it would be refused as a dongle count if it came before.
  QTest::newRow("program options stay the program's")
      << QStringList{"--", "velmora", "--dongles", "x"} << "";
  QTest::newRow("no program") << QStringList{"--dongles", "1"} << "no program given";
  QTest::newRow("nothing after --") << QStringList{"--"} << "no program given";
  QTest::newRow("unknown option") << QStringList{"--fast", "--", "velmora"} << "unknown option '--fast'";
  QTest::newRow("missing value") << QStringList{"--scenario"} << "--scenario needs a value";
  QTest::newRow("too many dongles") << QStringList{"--dongles", "9", "--", "velmora"} << "--dongles takes";
  QTest::newRow("dongle count not a number") << QStringList{"--dongles", "two", "--", "velmora"} << "--dongles takes";
  // Dongles are numbered from 0, so with one dongle the index 1 names none.
  QTest::newRow("silent dongle beyond the count")
      << QStringList{"--dongles", "1", "--never-answers", "1", "--", "velmora"} << "--never-answers names a missing dongle";
  QTest::newRow("unplug without a dongle")
      << QStringList{"--dongles", "0", "--remove-at", "1", "--", "velmora"} << "--remove-at and --replug-at need a dongle";
  // "-1" is taken as the value of --remove-at and refused as a time, not read as another option.
  QTest::newRow("negative time") << QStringList{"--remove-at", "-1", "--", "velmora"} << "--remove-at takes seconds";
  QTest::newRow("audio delay too long") << QStringList{"--audio-delay", "2001", "--", "velmora"} << "--audio-delay takes";
}

void TestSimReceiver::parseOptions_acceptsTheCommandLineAndRefusesMistakes() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, error);
  std::vector<std::string> args;
  for (const QString& a : arguments) args.push_back(a.toStdString());
  const OptionsParseResult result = ParseOptions(args);
  if (error.isEmpty()) {
    QVERIFY2(result.options.has_value(), result.error.c_str());
    QVERIFY(!result.options->program.empty());
  } else {
    QVERIFY(!result.options.has_value());
    QVERIFY2(QString::fromStdString(result.error).startsWith(error), result.error.c_str());
  }
}

void TestSimReceiver::toneSynth_reachesTheLevelExactly_inEveryPeriod() {
  ToneSynth synth(0);
  std::vector<std::int16_t> chunk(kTonePeriodSamples);
  // Chunks of one period each, at levels that change from chunk to chunk (a new tuning).
  for (const std::int32_t level : {16000, 0, 32767, 1025, 1024, 7}) {
    // The neighbours 1025 and 1024 would show a rounding error of one step, and level 0 must give
    // samples that are all zero.
    synth.Fill(chunk, level);
    QCOMPARE(Peak(chunk), level);
  }
  // A chunk that does not start at phase 0 still holds one full period.
  std::vector<std::int16_t> odd(5);
  // The phase carries over from one Fill to the next, so these five samples shift where the
  // following chunk starts in the tone.
  synth.Fill(odd, 100);
  synth.Fill(chunk, 20000);
  QCOMPARE(Peak(chunk), 20000);
}

void TestSimReceiver::toneSynth_keepsNoiseWithinItsLevel() {
  ToneSynth synth(300);
  std::vector<std::int16_t> block(4800);
  // At level 0 the tone adds nothing, so the block holds noise alone.
  synth.Fill(block, 0);
  const std::int32_t peak = Peak(block);
  QVERIFY(peak <= 300);
  QVERIFY(peak > 250);  // it is noise, not silence
  // Full scale plus noise is clamped to the 16-bit range, never wrapped around to small values.
  synth.Fill(block, 32767);
  // The peak may be 32768 rather than 32767, since negative samples can be clamped to -32768.
  QVERIFY(Peak(block) >= 32767);
  // Relies on 4800 samples being a whole number of periods: the earlier Fill then leaves the phase
  // at 0, and each step of i starts a new period.
  for (std::size_t i = 0; i < block.size(); i += kTonePeriodSamples) {
    // A quarter into the period the tone is at its crest, and at three quarters in its trough.
    // Noise can lower the crest to 32767 - 300 = 32467, still above 32000. Without clamping, 32767
    // + 300 would wrap around to -32469.
    QVERIFY(block[i + kTonePeriodSamples / 4] > 32000);
    QVERIFY(block[i + 3 * kTonePeriodSamples / 4] < -32000);
  }
}

void TestSimReceiver::tuningFeed_isHeardAtOnce_withoutDelay() {
  // The first argument is what is heard until a tuning takes effect, here -1.
  TuningFeed feed(-1, std::chrono::microseconds(0));
  const auto t = TuningFeed::Clock::now();
  QCOMPARE(feed.HeardAt(t), -1);
  feed.Tune(433000, t);
  feed.Tune(433001, t);
  QCOMPARE(feed.HeardAt(t), 433001);  // the latest tuning wins
}

void TestSimReceiver::tuningFeed_holdsEachTuningBackByTheDelay_inOrder() {
  using std::chrono::milliseconds;
  TuningFeed feed(-1, milliseconds(100));
  // Times are passed in as offsets from this one instant, so the test needs no sleeping and does
  // not depend on the machine's speed.
  const auto t = TuningFeed::Clock::now();
  feed.Tune(1, t);
  feed.Tune(2, t + milliseconds(30));
  feed.Tune(3, t + milliseconds(60));
  QCOMPARE(feed.HeardAt(t + milliseconds(99)), -1);
  QCOMPARE(feed.HeardAt(t + milliseconds(100)), 1);
  // The second tuning is due at 30 + 100 = 130 ms and the third at 160 ms, so at 145 ms the second
  // is heard.
  QCOMPARE(feed.HeardAt(t + milliseconds(145)), 2);
  QCOMPARE(feed.HeardAt(t + milliseconds(500)), 3);
  // More tunings than fit while they wait: the queue keeps the first ones, drops the rest, and
  // takes new ones again once they have been heard.
  for (std::size_t i = 0; i < TuningFeed::kCapacity + 10; ++i)
    feed.Tune(static_cast<std::int32_t>(100 + i), t + milliseconds(1000));
  // Values from 100 + kCapacity upwards found the queue full and were dropped, so the last one
  // kept is 100 + kCapacity - 1.
  QCOMPARE(feed.HeardAt(t + milliseconds(2000)), static_cast<std::int32_t>(100 + TuningFeed::kCapacity - 1));
  // The HeardAt call just before has taken the waiting tunings out, which makes room for this one.
  // It is due exactly at 2100 ms.
  feed.Tune(7, t + milliseconds(2000));
  QCOMPARE(feed.HeardAt(t + milliseconds(2100)), 7);
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSimReceiver)
#include "tst_simreceiver.moc"
