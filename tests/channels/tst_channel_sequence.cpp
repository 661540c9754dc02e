// SPDX-License-Identifier: GPL-3.0-or-later
// The order a search visits a list in: forwards and backwards with wrapping, disabled channels
// passed over, a list of one, nothing at all when every channel is disabled; and the names.
#include <QtTest>

#include "channels/channel_sequence.h"

using velmora::Channel;
using velmora::ChannelSequence;

namespace {

// A list from a pattern, one letter a channel: '+' enabled, '-' disabled; channel i is on
// 1000 + 10 * i kHz and named "c<i>".
ChannelSequence ListOf(const QString& pattern) {
  QList<Channel> channels;
  // Any letter other than '+' makes a disabled channel. "-+" gives c0 on 1000 kHz, disabled, and
  // c1 on 1010 kHz, enabled.
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    // Brace initialisation refuses an implicit narrowing from qsizetype, hence the cast. The fifth
    // value, the priority mark that the last test sets, is left out here.
    channels.append(Channel{static_cast<std::int32_t>(1000 + 10 * i), QStringLiteral("c%1").arg(i),
                            pattern.at(i) == QLatin1Char('+'), QString()});
  }
  return ChannelSequence(channels);
}

// -1 for "none".
int Or(std::optional<qsizetype> position) { return position ? static_cast<int>(*position) : -1; }

}  // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds. Every
// row builds its own list, so nothing carries over from one row to the next.
class ChannelSequenceTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Steps from a start, as a search steps on quiet blocks.
  void steps_visitEnabledChannelsInOrderAndWrap_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("upwards");
    // The number of entries is also the number of steps taken; -1 stands for a step that found
    // nothing.
    QTest::addColumn<QList<int>>("visits");

    // Position -1 lies just before the list, so the first step upwards lands on 0.
    QTest::newRow("forwards, wrapping to the start") << "+++" << -1 << true << QList<int>{0, 1, 2, 0, 1};
    // Position 3 is one past the last channel, so the first step down lands on 2.
    QTest::newRow("backwards, wrapping to the end") << "+++" << 3 << false << QList<int>{2, 1, 0, 2, 1};
    QTest::newRow("disabled passed over forwards") << "-+-++-" << -1 << true << QList<int>{1, 3, 4, 1, 3};
    QTest::newRow("disabled passed over backwards") << "-+-++-" << 6 << false << QList<int>{4, 3, 1, 4, 3};
    // From 2 the step passes the disabled 3, wraps, passes the disabled 0 and reaches 1.
    QTest::newRow("from the middle, past disabled ends") << "-++-" << 2 << true << QList<int>{1, 2, 1};
    // The start need not be enabled: down from 1 is 0, and the next step wraps to 2.
    QTest::newRow("from a disabled channel") << "+-+" << 1 << false << QList<int>{0, 2, 0};
    // The way round has to end on the start itself, or a single channel would give none.
    QTest::newRow("a list of one stays on it") << "+" << 0 << true << QList<int>{0, 0, 0};
    QTest::newRow("a list of one backwards") << "+" << 0 << false << QList<int>{0, 0};
    QTest::newRow("one enabled among disabled") << "--+-" << 2 << true << QList<int>{2, 2};
    QTest::newRow("all disabled: none, every time") << "---" << -1 << true << QList<int>{-1, -1};
    QTest::newRow("all disabled backwards") << "--" << 1 << false << QList<int>{-1};
    // With no channels there is no position to wrap to, so the answer must be none.
    QTest::newRow("an empty list") << "" << -1 << true << QList<int>{-1};
  }
  void steps_visitEnabledChannelsInOrderAndWrap() {
    QFETCH(QString, pattern);
    QFETCH(int, from);
    QFETCH(bool, upwards);
    QFETCH(QList<int>, visits);
    const ChannelSequence list = ListOf(pattern);
    QList<int> seen;
    qsizetype at = from;
    for (qsizetype n = 0; n < visits.size(); ++n) {
      const std::optional<qsizetype> next = upwards ? list.After(at) : list.Before(at);
      seen.append(Or(next));
      // When nothing is found the position stays, so the next step asks again from the same place.
      if (next) at = *next;
    }
    QCOMPARE(seen, visits);
    // An empty pattern holds no '+', so AnyEnabled must be false for the empty list too.
    QCOMPARE(list.AnyEnabled(), pattern.contains(QLatin1Char('+')));
  }

  void startAt_beginsOnTheCurrentChannelOrTheNextEnabled_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("currentKHz");
    QTest::addColumn<bool>("upwards");
    QTest::addColumn<int>("expected");

    QTest::newRow("on an enabled channel") << "+++" << 1010 << true << 1;
    QTest::newRow("on an enabled channel, downwards") << "+++" << 1010 << false << 1;
    // 1010 kHz is position 1, which is disabled; upwards the next enabled is 2, and downwards, in
    // the next row, 0.
    QTest::newRow("on a disabled channel, upwards") << "+-+-" << 1010 << true << 2;
    QTest::newRow("on a disabled channel, downwards") << "+-+-" << 1010 << false << 0;
    QTest::newRow("on the disabled last, upwards wraps") << "++-" << 1020 << true << 0;
    // 5 kHz matches no channel, so the search begins at the end it would enter by: upwards it
    // passes the disabled 0 and takes 1.
    QTest::newRow("not a channel, upwards: the first enabled") << "-++" << 5 << true << 1;
    QTest::newRow("not a channel, downwards: the last enabled") << "++-" << 5 << false << 1;
    QTest::newRow("all disabled") << "--" << 1000 << true << -1;
  }
  void startAt_beginsOnTheCurrentChannelOrTheNextEnabled() {
    QFETCH(QString, pattern);
    QFETCH(int, currentKHz);
    QFETCH(bool, upwards);
    QFETCH(int, expected);
    QCOMPARE(Or(ListOf(pattern).StartAt(currentKHz, upwards)), expected);
  }

  void nameOf_givesTheFirstChannelOnTheKHz_data() {
    QTest::addColumn<int>("kHz");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("position");
    QTest::newRow("a channel") << 433000 << "Gate" << 0;
    QTest::newRow("two on one kHz: the first") << 446006 << "PMR 1" << 1;
    QTest::newRow("a disabled channel is named too") << 27185 << "CB 19" << 3;
    // The name is empty here and for an unknown kHz alike; the position, 4 against -1, tells the
    // two apart.
    QTest::newRow("a channel without a name") << 145500 << "" << 4;
    QTest::newRow("not in the list") << 433001 << "" << -1;
  }
  void nameOf_givesTheFirstChannelOnTheKHz() {
    QFETCH(int, kHz);
    QFETCH(QString, name);
    QFETCH(int, position);
    // The list is not in order of kHz, and two entries share 446006, so a lookup must go by list
    // order: "PMR 1" at position 1 comes before "later" at 2.
    const ChannelSequence list({{433000, QStringLiteral("Gate"), true, {}},
                                {446006, QStringLiteral("PMR 1"), true, {}},
                                {446006, QStringLiteral("later"), true, {}},
                                {27185, QStringLiteral("CB 19"), false, {}},
                                {145500, QString(), true, {}}});
    QCOMPARE(list.NameOf(kHz), name);
    QCOMPARE(Or(list.PositionOf(kHz)), position);
  }

  // Marks as a pattern: 'p' an enabled priority channel, 'x' a locked-out one, '+' and '-'
  // unmarked as in ListOf.
  void priority_isTheFirstMarkedChannel_whenEnabled_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("priority");
    QTest::newRow("none marked") << "+++" << -1;
    QTest::newRow("one marked") << "+p+" << 1;
    QTest::newRow("two marked: the first") << "+pp" << 1;
    // The locked-out channel at 1 still counts as the first marked, so the enabled mark at 2 does
    // not take its place.
    QTest::newRow("the first marked is locked out: none") << "+xp" << -1;
  }
  void priority_isTheFirstMarkedChannel_whenEnabled() {
    QFETCH(QString, pattern);
    QFETCH(int, priority);
    QList<Channel> channels;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
      const QChar c = pattern.at(i);
      // 'x' is both marked and disabled, 'p' marked and enabled; the two conditions are worked out
      // separately from the same letter.
      channels.append(Channel{static_cast<std::int32_t>(1000 + 10 * i), QString(), c != QLatin1Char('-') && c != QLatin1Char('x'),
                              QString(), c == QLatin1Char('p') || c == QLatin1Char('x')});
    }
    QCOMPARE(Or(ChannelSequence(channels).Priority()), priority);
  }
};

// The generated main creates no application object. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(ChannelSequenceTest)
#include "tst_channel_sequence.moc"
