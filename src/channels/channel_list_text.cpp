// SPDX-License-Identifier: GPL-3.0-or-later
#include "channels/channel_list_text.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringView>
#include <algorithm>
#include <limits>
#include <optional>

namespace velmora {
namespace {

// Turns the bytes of a channel list into channels, and channels back into text. ParseChannelList
// checks the size, cuts the bytes into numbered lines and picks a format from the first line that
// is not blank. That format's reader gets each frequency through ParseKHz and hands the channel,
// or what is wrong with the line, to one shared Reader. The Reader gathers channels and messages
// until its Finish gives the reading or a refusal. ChannelListText goes the other way, quoting
// fields so that SplitCsv can read them again.
struct TextLine {
  QString text;
  int number = 0;  // from 1
  bool utf8 = true;
};

// The file's lines without their ends. A line that is not UTF-8 is kept (for its number) but
// marked, so it is said as a bad line rather than read with replacement characters.
QList<TextLine> SplitLines(const QByteArray& bytes) {
  QList<TextLine> lines;
  // Stateless makes each line stand alone: a sequence cut off at a line's end is an error there
  // instead of being held for the next line's bytes.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  qsizetype begin = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  int number = 0;
  while (begin < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', begin);
    // `next` is fixed before `end` moves back over a CR, so in "a\r\nb" the text is "a" and the
    // next line still begins at "b". A line end at the very end of the file adds no empty line.
    const qsizetype next = end < 0 ? bytes.size() : end + 1;
    if (end < 0) end = bytes.size();
    if (end > begin && bytes.at(end - 1) == '\r') --end;
    // Clears an error left by an earlier line, so that hasError below speaks of this line alone.
    utf8.resetState();
    TextLine line;
    line.text = utf8.decode(QByteArrayView(bytes.constData() + begin, end - begin));
    line.utf8 = !utf8.hasError();
    line.number = ++number;
    lines.append(std::move(line));
    begin = next;
  }
  return lines;
}

// Narrower than QChar::isDigit, which also takes digits of other scripts. ParseKHz counts on this
// when it compares digits with '0' and '5'.
bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

enum class NumberFault { None, NotANumber, Fraction, OutOfRange };

// `value` means something only while `fault` is None. It is 0 on a fault, which is also what the
// text "0" gives, so callers must look at `fault` first.
struct KHz {
  std::int32_t value = 0;
  NumberFault fault = NumberFault::None;
};

// A decimal number ("433920", "-5", "146.520000") in a unit 10^`shift` kHz (-3: Hz, 3: MHz),
// rounded to the nearest kHz, halves away from zero. Done on the digits, so any number of them
// rounds exactly.
KHz ParseKHz(QStringView text, int shift, bool wholeOnly) {
  text = text.trimmed();
  // The sign is kept apart until the end, so that rounding up the magnitude moves negative values
  // away from zero too: "-0.0005" in MHz becomes -1.
  bool negative = false;
  if (!text.isEmpty() && (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+'))) {
    negative = text.front() == QLatin1Char('-');
    text = text.mid(1);
  }
  QString whole;
  QString fraction;
  bool point = false;
  for (const QChar c : text) {
    if (IsAsciiDigit(c)) {
      (point ? fraction : whole).append(c);
    } else if (c == QLatin1Char('.') && !point) {
      point = true;
    } else {
      // A second point, a space between digits, a unit or an exponent such as "1e3" ends here.
      return {0, NumberFault::NotANumber};
    }
  }
  // A lone sign or point has no digits and fails; ".5" and "5." pass.
  if (whole.isEmpty() && fraction.isEmpty()) return {0, NumberFault::NotANumber};
  // The point itself counts, so "433920.0" is refused too when a whole number is wanted.
  if (point && wholeOnly) return {0, NumberFault::Fraction};
  if (shift > 0) {
    // Moves the point right, filling up with zeros where the fraction is short: "146.52" with
    // shift 3 takes "52" and one zero, which leaves "146520" and no fraction.
    const qsizetype moved = std::min<qsizetype>(shift, fraction.size());
    whole += fraction.left(moved) + QString(shift - moved, QLatin1Char('0'));
    fraction.remove(0, moved);
  } else if (shift < 0) {
    // Moves the point left, padding first so that there are enough digits to move. With shift -3,
    // "1500" becomes 1 and fraction "500", which rounds to 2; "7" becomes "007", all of it
    // fraction, and rounds to 0.
    if (whole.size() < -shift) whole.prepend(QString(-shift - whole.size(), QLatin1Char('0')));
    fraction.prepend(whole.right(-shift));
    whole.chop(-shift);
  }
  // Leading zeros go before the length check, so a long run of them does not make a number out of
  // range.
  qsizetype firstDigit = 0;
  while (firstDigit < whole.size() && whole.at(firstDigit) == QLatin1Char('0')) ++firstDigit;
  whole.remove(0, firstDigit);
  // Ten digits are enough for every 32-bit value and fit in 64 bits, so toLongLong cannot
  // overflow. The exact limits are checked after rounding.
  if (whole.size() > 10) return {0, NumberFault::OutOfRange};
  qint64 magnitude = whole.isEmpty() ? 0 : whole.toLongLong();
  // The first digit after the point settles the rounding, whatever follows it: 433.9205 MHz leaves
  // "5" behind 433920 and becomes 433921.
  if (!fraction.isEmpty() && fraction.at(0) >= QLatin1Char('5')) ++magnitude;
  const qint64 value = negative ? -magnitude : magnitude;
  // Comes after rounding and the sign, because rounding can carry a number over the limit and the
  // negative side reaches one further than the positive one.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return {0, NumberFault::OutOfRange};
  return {static_cast<std::int32_t>(value), NumberFault::None};
}

// For messages only: inner quotes stay as they are, where CsvField doubles them.
QString Quoted(QStringView text) { return QLatin1Char('"') + text.toString() + QLatin1Char('"'); }

// Why a frequency field is bad, for the message; `unit` as the list gives it.
QString FrequencyFault(QStringView field, NumberFault fault, const QString& unit) {
  // Asked before the fault is looked at, because ParseKHz gives NotANumber for an empty field just
  // as it does for letters.
  if (field.trimmed().isEmpty()) return QStringLiteral("has no frequency");
  switch (fault) {
    case NumberFault::OutOfRange:
      return Quoted(field.trimmed()) + QStringLiteral(" is beyond the frequencies the program tunes");
    case NumberFault::Fraction:
      return Quoted(field.trimmed()) + QStringLiteral(" has a fraction, but kHz are whole numbers "
                                                      "(write MHz after a frequency in MHz)");
    default:
      return Quoted(field.trimmed()) + QStringLiteral(" is not a frequency in ") + unit;
  }
}

// One CSV line's fields. Unquoted fields lose their surrounding white space, quoted ones keep
// everything between their quotes. Returns the fault instead when the quotes do not pair up.
std::optional<QString> SplitCsv(const QString& line, QStringList* fields) {
  fields->clear();
  const qsizetype size = line.size();
  qsizetype at = 0;
  // Each turn reads one field and leaves `at` just past its comma. After a comma at the line's end
  // one more turn runs with `at` equal to `size` and appends an empty field, so "a," has two
  // fields.
  while (true) {
    qsizetype start = at;
    while (start < size && line.at(start).isSpace()) ++start;
    // A quote opens a quoted field only as the first character after white space; further on in an
    // unquoted field it is ordinary text.
    if (start < size && line.at(start) == QLatin1Char('"')) {
      QString field;
      qsizetype i = start + 1;
      bool closed = false;
      while (i < size) {
        if (line.at(i) == QLatin1Char('"')) {
          // Looks one character ahead to tell a doubled quote, which stands for one quote in the
          // field, from the closing one: "a""b" reads as a"b.
          if (i + 1 < size && line.at(i + 1) == QLatin1Char('"')) {
            field.append(QLatin1Char('"'));
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        field.append(line.at(i++));
      }
      if (!closed) return QStringLiteral("has a quote that is not closed");
      while (i < size && line.at(i).isSpace()) ++i;
      // `i` is now at the end, on a comma, or on stray text as in "a"b, which fails the line.
      if (i < size && line.at(i) != QLatin1Char(',')) return QStringLiteral("has text after a closing quote");
      fields->append(field);
      if (i >= size) return std::nullopt;
      at = i + 1;
    } else {
      qsizetype comma = line.indexOf(QLatin1Char(','), at);
      if (comma < 0) comma = size;
      fields->append(QStringView(line).mid(at, comma - at).trimmed().toString());
      if (comma >= size) return std::nullopt;
      at = comma + 1;
    }
  }
}

// Quotes whatever SplitCsv would otherwise split or trim: a comma, a quote, a carriage return, or
// white space at either end. Line feeds must become spaces even inside quotes, since SplitLines
// cuts the file before quotes are looked at. The name a "b" is written as "a ""b""".
QString CsvField(QString text) {
  // CR LF goes first so that it becomes one space; replacing the LF first would leave the CR
  // behind.
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                     text.contains(QLatin1Char('\r')) || text != text.trimmed();
  if (!quote) return text;
  text.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

// kHz as MHz with six decimals, as CHIRP writes them ("146.520000").
QString MHzText(std::int32_t kHz) {
  // Widened before negating, because the lowest 32-bit value has no positive counterpart in 32
  // bits. The sign is written separately since -500 / 1000 is 0 and would lose it; -500 gives
  // "-0.500000".
  const qint64 magnitude = kHz < 0 ? -static_cast<qint64>(kHz) : kHz;
  return (kHz < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 1000) + QLatin1Char('.') +
         QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0')) + QStringLiteral("000");
}

// A column of the channels' other fields: the `occurrence`th (from 0) of a line's fields
// under `name`, since a file may name two columns alike.
struct OtherColumn {
  QString name;
  int occurrence = 0;
};

// The other columns `channels` have fields under, in the order they first come in.
QList<OtherColumn> OtherColumnsOf(const QList<Channel>& channels) {
  QList<OtherColumn> columns;
  for (const Channel& channel : channels) {
    // Starts anew for each channel, so occurrences are counted within one line: two columns called
    // "note" become note 0 and note 1.
    QHash<QString, int> seen;
    for (const OtherField& field : channel.otherFields) {
      const int occurrence = seen[field.column]++;
      const bool known = std::any_of(columns.begin(), columns.end(), [&](const OtherColumn& column) {
        return column.name == field.column && column.occurrence == occurrence;
      });
      if (!known) columns.append(OtherColumn{field.column, occurrence});
    }
  }
  return columns;
}

// `channel`'s field under `column`, empty when it has none.
QString OtherValue(const Channel& channel, const OtherColumn& column) {
  // Moves on only at fields of the wanted name, since && stops before the increment at others.
  // Occurrence 1 is thus the second field of that name, whatever lies between.
  int seen = 0;
  for (const OtherField& field : channel.otherFields)
    if (field.column == column.name && seen++ == column.occurrence) return field.value;
  return QString();
}

// These fifteen names must stay in step with the format string in ChannelListText, which fills
// them by position.
constexpr char kChirpHeader[] =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,"
    "RxDtcsCode,CrossMode,Mode,TStep,Skip";

// Builds the reading: the channels one by one with the line each came from.
class Reader {
 public:
  explicit Reader(const QString& fileName) : m_fileName(fileName) {}

  // Callers leave the line right after this call, so a line is counted once at most. Giving all
  // strings to a single arg call keeps a % in the file name or the field from being taken for a
  // placeholder.
  void BadLine(int number, const QString& why) {
    ++m_reading.skippedLines;
    m_reading.messages.append(
        QStringLiteral("velmora: %1 line %2: %3; skipped").arg(m_fileName, QString::number(number), why));
  }

  // A line that was read whole but is worth a word.
  void Say(int number, const QString& what) {
    m_reading.messages.append(QStringLiteral("velmora: %1 line %2: %3").arg(m_fileName, QString::number(number), what));
  }

  // False once the list holds more than it may; the reading is then a refusal.
  bool Add(Channel channel, int number) {
    // Checked before appending, so exactly kMaxChannels channels pass and the next good line sets
    // the mark.
    if (m_reading.channels.size() >= kMaxChannels) {
      m_tooMany = true;
      return false;
    }
    const auto first = m_firstLine.constFind(channel.frequencyKHz);
    if (first != m_firstLine.constEnd()) {
      m_reading.messages.append(QStringLiteral("velmora: %1 line %2: %3 kHz is on line %4 too; both kept")
                                    .arg(m_fileName, QString::number(number),
                                         QString::number(channel.frequencyKHz), QString::number(*first)));
    } else {
      // The first line stays in the map, so a third channel on the same kHz is also said to match
      // the first one, not the second.
      m_firstLine.insert(channel.frequencyKHz, number);
    }
    m_reading.channels.append(std::move(channel));
    return true;
  }

  // Builds a fresh reading, so channels and messages gathered so far are dropped and `taken` stays
  // false.
  ChannelListReading Refusal(const QString& why) const {
    ChannelListReading refused;
    refused.messages.append(QStringLiteral("velmora: channel list %1 not read: %2").arg(m_fileName, why));
    return refused;
  }

  // To be called once, at the end: it moves m_reading out of the Reader. Readers that stopped
  // because Add gave false need no handling of their own, as the refusal is made here.
  ChannelListReading Finish(ChannelListFormat format) {
    if (m_tooMany) return Refusal(QStringLiteral("it holds more than %1 channels").arg(kMaxChannels));
    m_reading.taken = true;
    m_reading.format = format;
    return std::move(m_reading);
  }

 private:
  QString m_fileName;
  ChannelListReading m_reading;
  // Frequency in kHz to the number of the first line that gave it.
  QHash<std::int32_t, int> m_firstLine;
  bool m_tooMany = false;
};

bool SameWord(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The first match wins. -1 stands for no such column, which FieldAt turns into an empty field.
qsizetype ColumnOf(const QStringList& header, const char* name) {
  for (qsizetype i = 0; i < header.size(); ++i)
    if (SameWord(header.at(i), name)) return i;
  return -1;
}

// Gives an empty field for a missing column and for a line shorter than the header alike, which is
// how left-out fields get their defaults.
QString FieldAt(const QStringList& fields, qsizetype column) {
  return column >= 0 && column < fields.size() ? fields.at(column) : QString();
}

// 1/0 or true/false; an empty field is `empty`.
std::optional<bool> FlagOf(const QString& field, bool empty) {
  // Trimmed here as well, since a quoted field keeps the white space between its quotes.
  const QString word = field.trimmed();
  if (word.isEmpty()) return empty;
  if (word == QLatin1String("1") || SameWord(word, "true")) return true;
  if (word == QLatin1String("0") || SameWord(word, "false")) return false;
  return std::nullopt;
}

// The lines after the header of a CSV list (own or CHIRP): each split, checked against the
// header's width, then turned into a channel by `make` (which says its own faults).
template <typename Make>
void ReadCsvLines(const QList<TextLine>& lines, qsizetype headerAt, qsizetype columns, Reader& reader,
                  Make make) {
  QStringList fields;
  for (qsizetype i = headerAt + 1; i < lines.size(); ++i) {
    const TextLine& line = lines.at(i);
    // A line that failed to decode is not passed over as blank, even if its text came out empty,
    // so it is still counted as skipped.
    if (line.text.trimmed().isEmpty() && line.utf8) continue;
    if (!line.utf8) {
      reader.BadLine(line.number, QStringLiteral("is not UTF-8 text"));
      continue;
    }
    if (const auto fault = SplitCsv(line.text, &fields)) {
      reader.BadLine(line.number, *fault);
      continue;
    }
    // An unquoted comma in a name pushes the later fields one column on, so a line that is too
    // wide is dropped before `make` sees it. A shorter one goes through.
    if (fields.size() > columns) {
      reader.BadLine(line.number,
                     QStringLiteral("has %1 fields, the header %2 (is a comma in a name without quotes?)")
                         .arg(fields.size())
                         .arg(columns));
      continue;
    }
    // Nothing back means `make` has already said what is wrong. When Add gives false the rest need
    // not be read, as the whole list will be refused.
    std::optional<Channel> channel = make(fields, line.number);
    if (channel && !reader.Add(std::move(*channel), line.number)) return;
  }
}

ChannelListReading ReadOwn(const QList<TextLine>& lines, qsizetype headerAt, const QStringList& header,
                           Reader& reader) {
  // ParseChannelList has made sure that this column is there. The four below may be -1.
  const qsizetype frequency = ColumnOf(header, "frequency_khz");
  const qsizetype name = ColumnOf(header, "name");
  const qsizetype enabled = ColumnOf(header, "enabled");
  const qsizetype group = ColumnOf(header, "group");
  const qsizetype priority = ColumnOf(header, "priority");
  // The columns the program does not know go along with each channel, so a save keeps them.
  QList<qsizetype> others;
  // An index is never -1, so a known column the header lacks rules nothing out. A second column
  // called "name" is kept here, since ColumnOf found the first.
  for (qsizetype i = 0; i < header.size(); ++i)
    if (i != frequency && i != name && i != enabled && i != group && i != priority) others.append(i);
  int priorityLine = 0;  // the first line marked priority
  ReadCsvLines(lines, headerAt, header.size(), reader,
               [&](const QStringList& fields, int number) -> std::optional<Channel> {
                 const QString frequencyField = FieldAt(fields, frequency);
                 const KHz kHz = ParseKHz(frequencyField, 0, true);
                 // Worded here because FrequencyFault would advise writing MHz, which this column
                 // does not take.
                 if (kHz.fault == NumberFault::Fraction) {
                   reader.BadLine(number, Quoted(frequencyField) + QStringLiteral(" is not a whole number of kHz"));
                   return std::nullopt;
                 }
                 if (kHz.fault != NumberFault::None) {
                   reader.BadLine(number, FrequencyFault(frequencyField, kHz.fault, QStringLiteral("kHz")));
                   return std::nullopt;
                 }
                 const std::optional<bool> on = FlagOf(FieldAt(fields, enabled), true);
                 if (!on) {
                   reader.BadLine(number, Quoted(FieldAt(fields, enabled)) +
                                              QStringLiteral(" is not 1 or 0 for enabled"));
                   return std::nullopt;
                 }
                 const std::optional<bool> marked = FlagOf(FieldAt(fields, priority), false);
                 if (!marked) {
                   reader.BadLine(number, Quoted(FieldAt(fields, priority)) +
                                              QStringLiteral(" is not 1 or 0 for priority"));
                   return std::nullopt;
                 }
                 // Reached after every check that can drop the line, so a bad line never becomes
                 // the priority line.
                 if (*marked && priorityLine > 0)
                   reader.Say(number, QStringLiteral("a second priority channel; the one on line %1 stays the "
                                                     "priority channel, both marks kept")
                                          .arg(priorityLine));
                 else if (*marked)
                   priorityLine = number;
                 Channel channel{kHz.value, FieldAt(fields, name), *on, FieldAt(fields, group), *marked};
                 // Empty fields are kept too. If they were left out, the value of a second "note"
                 // column would count as occurrence 0 and be written under the first.
                 for (const qsizetype column : others)
                   channel.otherFields.append(OtherField{header.at(column), FieldAt(fields, column)});
                 return channel;
               });
  return reader.Finish(ChannelListFormat::Own);
}

ChannelListReading ReadChirp(const QList<TextLine>& lines, qsizetype headerAt, const QStringList& header,
                             Reader& reader) {
  const qsizetype frequency = ColumnOf(header, "Frequency");
  const qsizetype name = ColumnOf(header, "Name");
  const qsizetype skip = ColumnOf(header, "Skip");
  ReadCsvLines(lines, headerAt, header.size(), reader,
               [&](const QStringList& fields, int number) -> std::optional<Channel> {
                 const QString frequencyField = FieldAt(fields, frequency);
                 // Shift 3 turns MHz into kHz: "146.520000" gives 146520.
                 const KHz kHz = ParseKHz(frequencyField, 3, false);
                 if (kHz.fault != NumberFault::None) {
                   reader.BadLine(number, FrequencyFault(frequencyField, kHz.fault, QStringLiteral("MHz")));
                   return std::nullopt;
                 }
                 // Any other value, or no Skip column at all, leaves the channel enabled.
                 const bool skipped = SameWord(FieldAt(fields, skip).trimmed(), "S");
                 // The remaining columns are not put into otherFields, so the radio settings of
                 // the file read are not carried along.
                 return Channel{kHz.value, FieldAt(fields, name), !skipped, QString()};
               });
  return reader.Finish(ChannelListFormat::Chirp);
}

// The heading of a '#' line of gqrx's file, or nothing for another '#' line.
enum class GqrxPart { None, Tags, Bookmarks };
GqrxPart GqrxHeading(const QString& line) {
  const QString text = line.trimmed();
  if (!text.startsWith(QLatin1Char('#'))) return GqrxPart::None;
  const QString heading = text.mid(1).trimmed();
  // Only the beginning is compared, so the rest of the heading may differ.
  if (heading.startsWith(QLatin1String("Tag name"), Qt::CaseInsensitive)) return GqrxPart::Tags;
  if (heading.startsWith(QLatin1String("Frequency"), Qt::CaseInsensitive)) return GqrxPart::Bookmarks;
  return GqrxPart::None;
}

ChannelListReading ReadGqrx(const QList<TextLine>& lines, Reader& reader) {
  // Follows the latest heading. A '#' line that is no heading leaves it alone, and lines before
  // the first heading are passed over like tags.
  GqrxPart part = GqrxPart::None;
  for (const TextLine& line : lines) {
    const QString text = line.text.trimmed();
    if (text.isEmpty() && line.utf8) continue;
    // This and the check of the part come before the UTF-8 check, so a bad byte in a comment or a
    // tag line is not said as a skipped line.
    if (text.startsWith(QLatin1Char('#'))) {
      if (const GqrxPart heading = GqrxHeading(text); heading != GqrxPart::None) part = heading;
      continue;
    }
    // Tags and their colours are not channels.
    if (part != GqrxPart::Bookmarks) continue;
    if (!line.utf8) {
      reader.BadLine(line.number, QStringLiteral("is not UTF-8 text"));
      continue;
    }
    // There is no quoting here: each ';' separates, so one inside a name makes an extra field.
    const QStringList fields = text.split(QLatin1Char(';'));
    if (fields.size() > 5) {
      reader.BadLine(line.number, QStringLiteral("has %1 fields, a bookmark at most 5").arg(fields.size()));
      continue;
    }
    // Shift -3 turns Hz into kHz: "145500000" gives 145500.
    const KHz kHz = ParseKHz(fields.at(0), -3, false);
    if (kHz.fault != NumberFault::None) {
      reader.BadLine(line.number, FrequencyFault(fields.at(0), kHz.fault, QStringLiteral("Hz")));
      continue;
    }
    QStringList tags;
    // Tags are read from the fifth field only, so a shorter line has no group. Empty tags are
    // dropped: "a, ,b" becomes "a,b".
    if (fields.size() == 5) {
      for (const QString& tag : fields.at(4).split(QLatin1Char(',')))
        if (!tag.trimmed().isEmpty()) tags.append(tag.trimmed());
    }
    const QString name = fields.size() > 1 ? fields.at(1).trimmed() : QString();
    if (!reader.Add(Channel{kHz.value, name, true, tags.join(QLatin1Char(','))}, line.number)) break;
  }
  return reader.Finish(ChannelListFormat::Gqrx);
}

// Looks at the first character alone. A first line such as "-x" therefore counts as data and is
// said as a bad line, not taken for a header.
bool StartsLikeANumber(const QString& text) {
  if (text.isEmpty()) return false;
  const QChar c = text.front();
  return IsAsciiDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.');
}

// `bareIsMHz` sets the unit for numbers without one; a unit on the line overrules it for that
// line. With `hasHeader` the line at `firstAt` is passed over, otherwise it is the first
// frequency.
ChannelListReading ReadPlain(const QList<TextLine>& lines, qsizetype firstAt, bool bareIsMHz, bool hasHeader,
                             Reader& reader) {
  for (qsizetype i = hasHeader ? firstAt + 1 : firstAt; i < lines.size(); ++i) {
    const TextLine& line = lines.at(i);
    QString text = line.text.trimmed();
    if (text.isEmpty() && line.utf8) continue;
    if (!line.utf8) {
      reader.BadLine(line.number, QStringLiteral("is not UTF-8 text"));
      continue;
    }
    bool mhz = bareIsMHz;
    bool unit = false;
    if (text.endsWith(QLatin1String("mhz"), Qt::CaseInsensitive)) {
      mhz = true;
      unit = true;
    } else if (text.endsWith(QLatin1String("khz"), Qt::CaseInsensitive)) {
      mhz = false;
      unit = true;
    }
    // Both units are three characters long, which is what chopped(3) relies on.
    const QString number = unit ? text.chopped(3).trimmed() : text;
    // A fraction is allowed for MHz only: "433.92 MHz" gives 433920, while a bare "433.92" in a
    // kHz list is a fault.
    const KHz kHz = ParseKHz(number, mhz ? 3 : 0, !mhz);
    if (kHz.fault == NumberFault::Fraction && unit) {
      reader.BadLine(line.number, Quoted(text) + QStringLiteral(" is not a whole number of kHz"));
      continue;
    }
    if (kHz.fault != NumberFault::None) {
      // With a unit the whole text is passed, so a line holding just "MHz" is quoted in the
      // message instead of being said to have no frequency.
      reader.BadLine(line.number, FrequencyFault(unit ? text : number, kHz.fault,
                                                 mhz ? QStringLiteral("MHz") : QStringLiteral("kHz")));
      continue;
    }
    if (!reader.Add(Channel{kHz.value, QString(), true, QString()}, line.number)) break;
  }
  return reader.Finish(ChannelListFormat::Plain);
}

}  // namespace

ChannelListReading ParseChannelList(const QByteArray& text, const QString& fileName) {
  Reader reader(fileName);
  if (text.size() > kMaxChannelListBytes) {
    return reader.Refusal(QStringLiteral("it is %1 bytes, more than a channel list holds (at most %2)")
                              .arg(text.size())
                              .arg(kMaxChannelListBytes));
  }
  const QList<TextLine> lines = SplitLines(text);
  // The search also stops at a line that failed to decode, which is then refused as an unknown
  // first line.
  qsizetype first = 0;
  while (first < lines.size() && lines.at(first).utf8 && lines.at(first).text.trimmed().isEmpty()) ++first;
  // A file with nothing in it is a list with no channels yet.
  if (first == lines.size()) return reader.Finish(ChannelListFormat::Own);
  const QString firstLine = lines.at(first).text.trimmed();
  const QString unknown = QStringLiteral("its first line is not the header of a channel list this program knows");
  if (!lines.at(first).utf8) return reader.Refusal(unknown);

  // Must come before the plain list tests, because "freq" would match gqrx's "# Frequency" heading
  // too.
  if (GqrxHeading(firstLine) != GqrxPart::None) return ReadGqrx(lines, reader);

  QStringList header;
  // SplitCsv returns a fault or nothing, so `!` means the header was split. A header with unpaired
  // quotes goes on to the plain list tests.
  if (!SplitCsv(lines.at(first).text, &header)) {
    if (SameWord(header.value(0), "Location") && ColumnOf(header, "Frequency") >= 0)
      return ReadChirp(lines, first, header, reader);
    if (ColumnOf(header, "frequency_khz") >= 0) return ReadOwn(lines, first, header, reader);
  }

  // Asked before the units, so that a first line "146.52 MHz" is read as a frequency and not
  // passed over as a header.
  if (StartsLikeANumber(firstLine)) return ReadPlain(lines, first, false, false, reader);
  // MHz is looked for before "freq", otherwise "Frequency (MHz)" would make the bare numbers kHz.
  if (firstLine.contains(QLatin1String("mhz"), Qt::CaseInsensitive)) return ReadPlain(lines, first, true, true, reader);
  if (firstLine.contains(QLatin1String("khz"), Qt::CaseInsensitive) ||
      firstLine.contains(QLatin1String("freq"), Qt::CaseInsensitive))
    return ReadPlain(lines, first, false, true, reader);
  return reader.Refusal(unknown);
}

QByteArray ChannelListText(const QList<Channel>& channels, ChannelListFormat format) {
  QString text;
  if (format == ChannelListFormat::Chirp) {
    text = QLatin1String(kChirpHeader) + QLatin1Char('\n');
    qsizetype location = 0;
    for (const Channel& channel : channels) {
      // The number fills %1 by itself, then one call fills the three strings together, so a name
      // that contains "%3" is written unchanged.
      text += QStringLiteral("%1,%2,%3,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,%4\n")
                  .arg(location++)
                  .arg(CsvField(channel.name), MHzText(channel.frequencyKHz),
                       channel.enabled ? QString() : QStringLiteral("S"));
    }
  } else {
    const bool anyPriority =
        std::any_of(channels.begin(), channels.end(), [](const Channel& channel) { return channel.priority; });
    // Gathered over all channels before the header is written, since one channel may have fields
    // that another lacks.
    const QList<OtherColumn> others = OtherColumnsOf(channels);
    // A file's second column named priority must not come back as the priority column.
    const bool priorityColumn =
        anyPriority || std::any_of(others.begin(), others.end(),
                                   [](const OtherColumn& column) { return SameWord(column.name, "priority"); });
    // When only an other column is called priority, the program's own one is written ahead of it
    // with empty fields. ColumnOf takes the first match, so on reading the two are not mixed up.
    text = QLatin1String(priorityColumn ? kChannelListPriorityHeader : kChannelListHeader);
    for (const OtherColumn& column : others) text += QLatin1Char(',') + CsvField(column.name);
    text += QLatin1Char('\n');
    QStringList tail;
    for (const Channel& channel : channels) {
      text += QString::number(channel.frequencyKHz) + QLatin1Char(',') + CsvField(channel.name) +
              (channel.enabled ? QStringLiteral(",1,") : QStringLiteral(",0,")) + CsvField(channel.group);
      // The fields after the group end at the line's last one that is not empty: without other
      // columns only a marked line has the priority field, and the rest read as before.
      tail.clear();
      if (priorityColumn) tail.append(channel.priority ? QStringLiteral("1") : QString());
      for (const OtherColumn& column : others) tail.append(CsvField(OtherValue(channel, column)));
      while (!tail.isEmpty() && tail.back().isEmpty()) tail.removeLast();
      for (const QString& field : tail) text += QLatin1Char(',') + field;
      text += QLatin1Char('\n');
    }
  }
  return text.toUtf8();
}

}  // namespace velmora
