// SPDX-License-Identifier: GPL-3.0-or-later
// Which outputs would play back into the recorded input, from the server's objects and modules.
#include <QtTest>

#include "capture/listen_routes.h"

using namespace velmora;

namespace {

// The private test server's shape: three null outputs, each with an input remapped from its
// monitor.
SoundRoutes TestServer() {
  SoundRoutes routes;
  // Each letter is made a std::string, since "velmora_" + x could not join two plain character
  // pointers.
  for (const std::string x : {"a", "b", "c"}) {
    routes.AddOutput("velmora_" + x, "velmora_" + x + ".monitor", "");
    routes.AddInput("velmora_in_" + x, "velmora_" + x + ".monitor");
  }
  return routes;
}

}  // namespace

// Needs no sound server: each test describes outputs, inputs and modules to a SoundRoutes as text
// and asks Reaches whether sound played on an output can arrive at an input.
class ListenRoutesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void reaches_findsEveryWayBack_data() {
    QTest::addColumn<QString>("modules");  // "name|arguments" per line
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("loop");
    QTest::newRow("an output into its own monitor's input") << "" << "velmora_a" << "velmora_in_a" << true;
    // b leads to its own monitor and velmora_in_b, and nothing joins those to a.
    QTest::newRow("another output") << "" << "velmora_b" << "velmora_in_a" << false;
    QTest::newRow("the monitor itself recorded") << "" << "velmora_a" << "velmora_a.monitor" << true;
    // The way back is velmora_b, its monitor, the loopback, velmora_a, its monitor, velmora_in_a.
    QTest::newRow("a loopback from b's monitor into a")
        << "module-loopback|source=velmora_b.monitor sink=velmora_a" << "velmora_b" << "velmora_in_a" << true;
    // Routes have a direction: this loopback carries a into b, so sound played on b still does not
    // come to a.
    QTest::newRow("a loopback the other way")
        << "module-loopback|source=velmora_a.monitor sink=velmora_b" << "velmora_b" << "velmora_in_a" << false;
    // With neither source nor sink named, the defaults passed to AddModule fill both: c, its
    // monitor, velmora_in_c, then a.
    QTest::newRow("a loopback with the defaults (in_c into a), listened on c")
        << "module-loopback|latency_msec=5" << "velmora_c" << "velmora_in_a" << true;
    // Only the missing source is filled in. Sound from c gets into b, but sound from a does not.
    QTest::newRow("a loopback from the default input (in_c) into b, listened on a")
        << "module-loopback|sink=velmora_b" << "velmora_a" << "velmora_in_b" << false;
    // Here c reaches b and b reaches a, so a search that stopped after one module would miss the
    // loop.
    QTest::newRow("two loopbacks in a row")
        << "module-loopback|source=velmora_c.monitor sink=velmora_b\nmodule-loopback|source=velmora_b.monitor sink=velmora_a"
        << "velmora_c" << "velmora_in_a" << true;
    QTest::newRow("a combined output with a among its outputs")
        << "module-combine-sink|sink_name=both slaves=velmora_b,velmora_a" << "both" << "velmora_in_a" << true;
    QTest::newRow("a combined output without a")
        << "module-combine-sink|sink_name=both slaves=velmora_b,velmora_c" << "both" << "velmora_in_a" << false;
  }
  void reaches_findsEveryWayBack() {
    QFETCH(QString, modules);
    QFETCH(QString, output);
    QFETCH(QString, input);
    QFETCH(bool, loop);
    SoundRoutes routes = TestServer();
    // Skipping empty parts means a row without modules adds none, instead of one with an empty
    // name.
    for (const QString& line : modules.split('\n', Qt::SkipEmptyParts)) {
      // Everything after the first bar is the arguments. The last two values are the server's
      // default input and default output.
      routes.AddModule(line.section('|', 0, 0).toStdString(), line.section('|', 1).toStdString(),
                       "velmora_in_c", "velmora_a");
    }
    QCOMPARE(routes.Reaches(output.toStdString(), input.toStdString()), loop);
  }

  // A filter output plays into its master: listening on a remapped a is listening on a.
  void reaches_followsFilterOutputsToTheirMasters() {
    SoundRoutes routes = TestServer();
    routes.AddOutput("remapped_a", "remapped_a.monitor", "velmora_a");
    routes.AddOutput("remapped_b", "remapped_b.monitor", "velmora_b");
    QVERIFY(routes.Reaches("remapped_a", "velmora_in_a"));
    QVERIFY(!routes.Reaches("remapped_b", "velmora_in_a"));
    // Besides playing into its master, the filter output still feeds its own monitor.
    QVERIFY(routes.Reaches("remapped_a", "remapped_a.monitor"));
  }

  void moduleArgument_readsPlainAndQuotedValues_data() {
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "source_name=in master=a.monitor rate=48000" << "master" << "a.monitor";
    QTest::newRow("first") << "master=x y=z" << "master" << "x";
    // The quoted value holds a space, an equals sign and the other kind of quote; it must be
    // passed over whole before master is found.
    QTest::newRow("single quotes") << "sink_properties='device.description=\"A B\"' master=m" << "master" << "m";
    QTest::newRow("double quotes with a space") << "sink_name=\"my sink\" slaves=a" << "sink_name" << "my sink";
    // In the text itself this is 'it\'s': the backslash keeps the quote from ending the value and
    // is dropped from the result.
    QTest::newRow("escaped quote") << "name='it\\'s' x=1" << "name" << "it's";
    QTest::newRow("a key inside another's value is not a key")
        << "sink_properties='master=fake' other=1" << "master" << "";
    QTest::newRow("missing") << "source=a" << "sink" << "";
    // The key must match a whole name: master is only the end of source_master.
    QTest::newRow("a key only as a prefix") << "source_master=a" << "master" << "";
    QTest::newRow("empty text") << "" << "master" << "";
  }
  void moduleArgument_readsPlainAndQuotedValues() {
    QFETCH(QString, arguments);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCOMPARE(QString::fromStdString(ModuleArgument(arguments.toStdString(), key.toStdString())), value);
  }

  void filterMaster_takesTheEchoCancellersMasterOfItsKind() {
    const std::string echo = "source_master=mic sink_master=speakers";
    // true asks for the master of an output, false for that of an input.
    QCOMPARE(FilterMaster(echo, true), std::string("speakers"));
    QCOMPARE(FilterMaster(echo, false), std::string("mic"));
    // A plain master comes before the sink_master given beside it.
    QCOMPARE(FilterMaster("master=m sink_master=s", true), std::string("m"));
  }
};

QTEST_GUILESS_MAIN(ListenRoutesTest)
#include "tst_listen_routes.moc"
