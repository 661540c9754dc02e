// SPDX-License-Identifier: GPL-3.0-or-later
// Field text to number: the C library's base-10 rules, clamped to 32 bits, for any text.
#include <QtTest>

#include <cstdint>
#include <limits>
#include <string>

#include "search/field_number.h"

using velmora::FieldToNumber;

// Runs FieldToNumber over a table of short UTF-16 texts, each row naming the number expected back,
// and then over texts of 100000 characters built in code. The tests share no state, so rows can be
// added or moved freely.
class FieldNumberTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void fieldToNumber_followsDecimalConversion_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");

    // QTest checks each value's type against its column, so the limits are held as qint64 and the
    // rows spell out qint64{...}; a plain int would not match "expected".
    constexpr qint64 kMax = std::numeric_limits<std::int32_t>::max();
    constexpr qint64 kMin = std::numeric_limits<std::int32_t>::min();
    QTest::newRow("plain") << "433000" << qint64{433000};
    QTest::newRow("empty") << "" << qint64{0};
    QTest::newRow("letters") << "abc" << qint64{0};
    QTest::newRow("decimal point stops") << "433.5" << qint64{433};
    QTest::newRow("trailing text") << "12kHz" << qint64{12};
    QTest::newRow("leading spaces and tabs") << " \t\n\v\f\r77" << qint64{77};
    QTest::newRow("space after sign") << "- 5" << qint64{0};
    QTest::newRow("minus") << "-5" << qint64{-5};
    QTest::newRow("plus") << "+5" << qint64{5};
    QTest::newRow("sign alone") << "-" << qint64{0};
    QTest::newRow("two signs") << "+-5" << qint64{0};
    QTest::newRow("leading zeros") << "000042" << qint64{42};
    QTest::newRow("int max") << "2147483647" << kMax;
    QTest::newRow("one past int max") << "2147483648" << kMax;
    // Twenty nines exceed 64 bits as well, so summing in a wider integer and clamping at the end
    // would not pass.
    QTest::newRow("far beyond") << "99999999999999999999" << kMax;
    QTest::newRow("int min") << "-2147483648" << kMin;
    QTest::newRow("one past int min") << "-2147483649" << kMin;
    QTest::newRow("far below") << "-99999999999999999999" << kMin;
    QTest::newRow("huge with zeros first") << "00000000000000000000012" << qint64{12};
    QTest::newRow("hex is not read") << "0x1F" << qint64{0};
    QTest::newRow("full-width digits are not digits") << QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92")
                                                      << qint64{0};
    // The literal is split because a hex escape takes every hex digit after it, and the 5 would be
    // read as part of it.
    QTest::newRow("no-break space is not white space") << QString::fromUtf8("\xC2\xA0" "5") << qint64{0};
    // The length 4 is passed because the text would otherwise end at the NUL; the 3 after it must
    // not turn 12 into 123.
    QTest::newRow("nul stops") << QString::fromUtf16(u"12\u00003", 4) << qint64{12};
  }

  void fieldToNumber_followsDecimalConversion() {
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QCOMPARE(qint64{FieldToNumber(text.toStdU16String())}, expected);
  }

  // Length alone decides nothing: 100000 nines clamp to the limit of their sign, while 100000
  // spaces are passed over to reach the 7.
  void fieldToNumber_clampsWithoutOverflow_whenTextIsVeryLong() {
    const std::u16string digits(100000, u'9');
    QCOMPARE(FieldToNumber(digits), std::numeric_limits<std::int32_t>::max());
    QCOMPARE(FieldToNumber(u"-" + digits), std::numeric_limits<std::int32_t>::min());
    QCOMPARE(FieldToNumber(std::u16string(100000, u' ') + u"7"), 7);
  }
};

QTEST_APPLESS_MAIN(FieldNumberTest)
#include "tst_field_number.moc"
