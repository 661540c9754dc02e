// SPDX-License-Identifier: GPL-3.0-or-later
// A channel list end to end: the real program started with --channels in the simulated
// receiver. The dongle's report log must show only the list's enabled channels, in the list's
// order (or its reverse), one tuning per block, and the search must hold on a live channel with
// its name on the status line as a screen reader reads it.
#include <QtTest>

#include "e2e_session.h"
#include "test_files.h"

namespace {

using velmora::test::WriteFile;

QString S(int value) { return QString::number(value); }

QString Join(const QVector<int>& frequencies) {
  QStringList text;
  for (const int f : frequencies) text << S(f);
  return text.join(u' ');
}

// `count` visits of `cycle` from its position `first` on.
QVector<int> Cycle(const QVector<int>& cycle, qsizetype first, qsizetype count) {
  QVector<int> out;
  for (qsizetype i = 0; i < count; ++i) out << cycle[(first + i) % cycle.size()];
  return out;
}

}  // namespace

class TestE2eChannels : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listSearch_tunesOnlyTheEnabledChannels_inOrderAndReverse();
  void listSearch_holdsOnALiveChannel_andTheStatusLineSaysItsName();
  void listSearch_overAThousandChannels_keepsToTheListsOrder();
};

// The live channel is locked out, so the search never stops: each quiet block tunes the next
// enabled channel, the list's order upward, the reverse downward, round and round.
void TestE2eChannels::listSearch_tunesOnlyTheEnabledChannels_inOrderAndReverse() {
  QTemporaryDir folder;
  const QString list = folder.filePath(QStringLiteral("s2 list.csv"));
  QVERIFY(WriteFile(list,
                    "frequency_khz,name,enabled,group\n"
                    "433060,Quiet B,1,\n"
                    "433000,Quiet A,1,\n"
                    "433120,Live but locked out,0,\n"
                    "433080,Quiet C,1,\n"));
  E2eSession session;
  const QString scenario = session.WriteScenario(QStringLiteral("noise 300\nchannel 433120 level 16000\n"));
  session.WriteSettings(S(433000), S(433000), S(433200), S(5));
  QVERIFY2(session.Start({QStringLiteral("--scenario"), scenario}, {QStringLiteral("--channels=") + list}),
           qPrintable(session.Error()));
  // No search starts by itself.
  QTest::qWait(500);
  QCOMPARE(session.Tuned(), QVector<int>{});
  // The range's fields give way to the list, and say so.
  for (const char* field : {"IDC_FREQ_START", "IDC_FREQ_END", "IDC_FREQ_STEP"}) {
    QCOMPARE(session.Request(QStringLiteral("enabled ") + QLatin1String(field)), QStringLiteral("0"));
    QCOMPARE(session.Request(QStringLiteral("tooltip ") + QLatin1String(field)),
             QStringLiteral("The search goes through the channel list ") + list);
  }
  QCOMPARE(session.Request(QStringLiteral("enabled IDC_FREQ_CURRENT")), QStringLiteral("1"));

  const QVector<int> order{433060, 433000, 433080};
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QVERIFY(session.WaitForTunings(20, 10000));
  QVERIFY(session.Click(QStringLiteral("IDC_STOP")));
  QTest::qWait(300);
  const QVector<int> up = session.Tuned();
  QCOMPARE(Join(up), Join(Cycle(order, 1, up.size())));

  // "<<" from a stop begins on the current channel and goes the other way.
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_DOWN")));
  QVERIFY(session.WaitForTunings(static_cast<int>(up.size()) + 20, 10000));
  QVERIFY(session.Click(QStringLiteral("IDC_STOP")));
  QTest::qWait(300);
  const QVector<int> down = session.Tuned().mid(up.size());
  const QVector<int> reverse{433080, 433000, 433060};
  QCOMPARE(Join(down), Join(Cycle(reverse, reverse.indexOf(up.back()), down.size())));
  QVERIFY(session.Key(QStringLiteral("IDC_FREQ_CURRENT"), QStringLiteral("Escape")));
  QCOMPARE(session.WaitForExit(10000), 0);
  // The list's file keeps its own name out of the sound-input choice ("s2" in its path).
  QVERIFY2(!session.Output().contains(QLatin1String("input 2")), qPrintable(session.Output()));
}

void TestE2eChannels::listSearch_holdsOnALiveChannel_andTheStatusLineSaysItsName() {
  QTemporaryDir folder;
  const QString list = folder.filePath(QStringLiteral("air.csv"));
  QVERIFY(WriteFile(list,
                    "frequency_khz,name,enabled,group\n"
                    "433000,Quiet A,1,\n"
                    "433010,,1,\n"
                    "433030,Gate opener,1,yard\n"));
  E2eSession session;
  const QString scenario = session.WriteScenario(QStringLiteral("noise 300\nchannel 433030 level 16000\n"));
  session.WriteSettings(S(433000), S(433000), S(433200), S(5));
  const QString hitsPath = folder.filePath(QStringLiteral("hits.csv"));
  QVERIFY2(session.Start({QStringLiteral("--scenario"), scenario},
                         {QStringLiteral("--channels"), list, QStringLiteral("--hits"), hitsPath}),
           qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  const int held = session.WaitForHold(1000, 10000);
  QCOMPARE(held, 433030);
  QCOMPARE(Join(session.Tuned()), QStringLiteral("433000 433010 433030"));
  // The line's name is its text, its description the whole text (its tooltip): both say it.
  QCOMPARE(session.Request(QStringLiteral("spoken IDC_STATUS")),
           QStringLiteral("Sound input: default \u00b7 Gate opener | Sound input: default \u00b7 Gate opener"));
  // For looking at the window: VELMORA_E2E_CHANNELS_PICTURE=/tmp/list.png.
  const QString picture = qEnvironmentVariable("VELMORA_E2E_CHANNELS_PICTURE");
  if (!picture.isEmpty())
    QCOMPARE(session.Request(QStringLiteral("grab IDD_VELMORA_DIALOG ") + picture), QString());
  // ">" tunes the next channel round the list.
  QVERIFY(session.Click(QStringLiteral("IDC_STOP")));
  QVERIFY(session.Click(QStringLiteral("IDC_TUNE_UP")));
  QVERIFY(session.WaitForTunings(4, 5000));
  QCOMPARE(session.Tuned().back(), 433000);
  QCOMPARE(session.Request(QStringLiteral("spoken IDC_STATUS")),
           QStringLiteral("Sound input: default \u00b7 Quiet A | Sound input: default \u00b7 Quiet A"));
  // The hits window names the channel of the hit.
  QVERIFY(session.Trigger(QStringLiteral("IDM_SEARCH_HITS")));
  const QString rows = session.Request(QStringLiteral("rows IDC_HITS_TABLE"));
  QVERIFY2(QRegularExpression(QStringLiteral("\t433030\t\\d+\t[0-9.]+\tGate opener( ;|$)")).match(rows).hasMatch(), qPrintable(rows));
  QVERIFY(session.Key(QStringLiteral("IDC_FREQ_CURRENT"), QStringLiteral("Escape")));
  QCOMPARE(session.WaitForExit(10000), 0);
  // The hits file has the hold with the channel's name after its seconds.
  QFile hits(hitsPath);
  QVERIFY(hits.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = hits.readAll().split('\n');
  QVERIFY2(lines.size() >= 3, qPrintable(QString::fromUtf8(lines.join('|'))));
  QCOMPARE(lines.front(), QByteArray("began,frequency_khz,peak,seconds,channel,recording"));
  QVERIFY2(QRegularExpression(QStringLiteral("^[-0-9T:+]{25},433030,\\d+,\\d+\\.\\d,Gate opener,$"))
               .match(QString::fromUtf8(lines[1])).hasMatch(),
           lines[1].constData());
}

// A list of the size users keep, every seventh channel locked out: the tunings follow the
// enabled channels exactly, and the rate (printed, for the note) is the blocks' own.
void TestE2eChannels::listSearch_overAThousandChannels_keepsToTheListsOrder() {
  QTemporaryDir folder;
  QByteArray text = "frequency_khz,name,enabled,group\n";
  QVector<int> enabled;
  for (int i = 0; i < 1000; ++i) {
    const int f = 430000 + 25 * i;
    text += QByteArray::number(f) + ",Channel " + QByteArray::number(i) + "," + (i % 7 == 0 ? "0" : "1") + ",\n";
    if (i % 7 != 0) enabled << f;
  }
  const QString list = folder.filePath(QStringLiteral("thousand.csv"));
  QVERIFY(WriteFile(list, text));
  E2eSession session;
  const QString scenario = session.WriteScenario(QStringLiteral("noise 300\n"));
  session.WriteSettings(S(430025), S(430025), S(433000), S(5));
  QVERIFY2(session.Start({QStringLiteral("--scenario"), scenario}, {QStringLiteral("--channels"), list}),
           qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QVERIFY(session.WaitForTunings(150, 30000));
  QVERIFY(session.Click(QStringLiteral("IDC_STOP")));
  QTest::qWait(300);
  const QVector<LoggedReport> reports = session.Reports();
  const QVector<int> tuned = TunedFrequencies(reports, 0);
  QCOMPARE(Join(tuned), Join(Cycle(enabled, 0, tuned.size())));
  double first = -1, last = -1;
  for (const LoggedReport& report : reports) {
    if (report.kind != QLatin1String("dongle") || report.index != 0 || report.frequencyKHz < 0) continue;
    if (first < 0) first = report.seconds;
    last = report.seconds;
  }
  qInfo("1,000-channel list: %lld tunings in %.2f s, %.2f a second (a block is 0.1 s)",
        static_cast<long long>(tuned.size()), last - first, static_cast<double>(tuned.size() - 1) / (last - first));
  QVERIFY(session.Key(QStringLiteral("IDC_FREQ_CURRENT"), QStringLiteral("Escape")));
  QCOMPARE(session.WaitForExit(10000), 0);
}

QTEST_GUILESS_MAIN(TestE2eChannels)
#include "tst_e2e_channels.moc"
