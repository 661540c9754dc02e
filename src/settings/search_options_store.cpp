// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/search_options_store.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include "settings/settings_store.h"

namespace velmora {
namespace {

// Translates the groups of options kept in one section of the settings file to and from their
// structs. Each reader fetches its texts with a single ReadTexts call and checks them one by one,
// so a bad value costs only its own option. Numbers pass through NumberOf and PlainDecimal, the
// skipped frequencies through ParseFrequencyList. Each writer hands over just its own group's
// keys, so saving one group does not set another's. The key names are the file's format: renaming
// one makes the value users already have unreadable.
constexpr char kHoldLevelKey[] = "HoldLevel";
constexpr char kHangTimeMsKey[] = "HangTimeMs";
constexpr char kLongestHoldSKey[] = "LongestHoldS";
constexpr char kSkippedFrequenciesKey[] = "SkippedFrequencies";
constexpr char kReceiverDelayMsKey[] = "ReceiverDelayMs";
constexpr char kRemoteControlKey[] = "RemoteControl";  // 0 or 1
constexpr char kStepTimeMsKey[] = "StepTimeMs";
constexpr char kSearchInKey[] = "SearchIn";
constexpr char kChannelListKey[] = "ChannelList";
constexpr char kSearchInList[] = "list";
constexpr char kSearchInRange[] = "range";
constexpr char kListenKey[] = "Listen";
constexpr char kListenToKey[] = "ListenTo";
constexpr char kListenOff[] = "off";
constexpr char kListenHolds[] = "holds";
constexpr char kListenAlways[] = "always";
constexpr char kRecordDirKey[] = "RecordDir";
constexpr char kRecordFormatKey[] = "RecordFormat";
constexpr char kRecordPreRollMsKey[] = "RecordPreRollMs";
constexpr char kRecordMinMsKey[] = "RecordMinMs";
constexpr char kPriorityEverySKey[] = "PriorityEveryS";

// Digits only, with an optional minus sign when `signedAllowed`; nothing else, not even a '+'.
std::optional<qint64> PlainDecimal(const QString& text, bool signedAllowed) {
  const QString trimmed = text.trimmed();
  qsizetype first = 0;
  if (signedAllowed && trimmed.startsWith(QLatin1Char('-'))) first = 1;
  // Eleven digits always fit a qint64, yet go beyond 32 bits, so the callers must still check the
  // range. An empty text and a lone minus sign end here too.
  if (trimmed.size() == first || trimmed.size() - first > 11) return std::nullopt;
  for (qsizetype i = first; i < trimmed.size(); ++i) {
    // toLongLong() alone would accept a leading plus sign, so each character is checked first.
    if (trimmed[i] < QLatin1Char('0') || trimmed[i] > QLatin1Char('9')) return std::nullopt;
  }
  bool ok = false;
  const qint64 value = trimmed.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

// `texts` holds what the file had for `key`, if it was a text.
std::int32_t NumberOf(const QHash<QString, QString>& texts, const char* key, std::int32_t maximum,
                      std::int32_t fallback) {
  const auto text = texts.constFind(QString::fromLatin1(key));
  if (text == texts.constEnd()) return fallback;
  const std::optional<qint64> number = PlainDecimal(*text, false);
  // A number above the maximum is not clamped: RecordPreRollMs=2500, with a maximum of 2000, gives
  // the default 300. There is no lower check because PlainDecimal refuses the minus sign here;
  // zero is valid.
  if (!number || *number > maximum) return fallback;
  return static_cast<std::int32_t>(*number);
}

}  // namespace

std::optional<std::vector<std::int32_t>> ParseFrequencyList(const QString& text, std::size_t* given) {
  std::vector<std::int32_t> frequencies;
  std::size_t different = 0;
  QSet<std::int32_t> seen;
  // Set before any return, so a refused list leaves 0 and ReadSearchOptions does not report it as
  // cut.
  if (given != nullptr) *given = 0;
  if (text.trimmed().isEmpty()) return frequencies;
  for (const QString& item : text.split(QLatin1Char(','))) {
    if (item.trimmed().isEmpty()) continue;  // a trailing comma, or two in a row
    const std::optional<qint64> number = PlainDecimal(item, true);
    // One bad item refuses the whole list. 3000000000 passes PlainDecimal but is above INT32_MAX,
    // so it is caught here, before the cast.
    if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
    const auto frequency = static_cast<std::int32_t>(*number);
    // Repeats are dropped before counting, so they never use up the limit: "433010,433050,433010"
    // gives two frequencies and a count of 2.
    if (seen.contains(frequency)) continue;
    seen.insert(frequency);
    // Counts beyond what is kept: with 1200 different frequencies and a limit of 1000, the list
    // holds 1000 and the count says 1200.
    ++different;
    // Those past the limit are only counted.
    if (frequencies.size() < kMaxSkippedFrequencies) frequencies.push_back(frequency);
  }
  if (given != nullptr) *given = different;
  return frequencies;
}

// The limit stands twice in the text as %2, and the second arg() fills both places.
QString SkippedListCutText(std::size_t given) {
  return QStringLiteral("velmora: the skipped frequencies list has %1 frequencies, more than its limit of %2: "
                        "the first %2 are kept")
      .arg(given)
      .arg(kMaxSkippedFrequencies);
}

// An empty list gives an empty text, which ParseFrequencyList reads back as an empty list.
QString FormatFrequencyList(const std::vector<std::int32_t>& frequencies) {
  QStringList items;
  for (const std::int32_t frequency : frequencies) items << QString::number(frequency);
  return items.join(QLatin1Char(','));
}

SearchOptions ReadSearchOptions(SettingsStore& store) {
  // Bare commas in the file read as a list of texts, a quoted list as one text: both are taken.
  const QHash<QString, QString> texts = store.ReadTexts(
      QString::fromLatin1(kOptionsSection),
      {QString::fromLatin1(kHoldLevelKey), QString::fromLatin1(kHangTimeMsKey),
       QString::fromLatin1(kLongestHoldSKey), QString::fromLatin1(kSkippedFrequenciesKey),
       QString::fromLatin1(kReceiverDelayMsKey), QString::fromLatin1(kRemoteControlKey),
       QString::fromLatin1(kStepTimeMsKey)},
      true);
  const SearchOptions defaults;
  SearchOptions options;
  options.holdLevel = NumberOf(texts, kHoldLevelKey, kMaxHoldLevel, defaults.holdLevel);
  options.hangTimeMs = NumberOf(texts, kHangTimeMsKey, kMaxHangTimeMs, defaults.hangTimeMs);
  options.longestHoldS = NumberOf(texts, kLongestHoldSKey, kMaxLongestHoldS, defaults.longestHoldS);
  options.receiverDelayMs =
      NumberOf(texts, kReceiverDelayMsKey, kMaxReceiverDelayMs, defaults.receiverDelayMs);
  // With a maximum of 1, RemoteControl=2 falls back to the default and does not count as on.
  options.remoteControl = NumberOf(texts, kRemoteControlKey, 1, defaults.remoteControl ? 1 : 0) == 1;
  // Two checks in a row: NumberOf drops what is not a number or is above kBlockMs, then
  // ValidStepTimeMs settles which of the remaining values may be used.
  options.stepTimeMs =
      ValidStepTimeMs(NumberOf(texts, kStepTimeMsKey, kBlockMs, defaults.stepTimeMs));
  std::size_t given = 0;
  // A missing key reads as an empty text and so as an empty list; value_or steps in only when the
  // text was refused.
  options.skippedFrequencies =
      ParseFrequencyList(texts.value(QString::fromLatin1(kSkippedFrequenciesKey)), &given)
          .value_or(defaults.skippedFrequencies);
  if (given > kMaxSkippedFrequencies) store.Report(SkippedListCutText(given));
  return options;
}

// Values are written without a range check, so one outside its limits would come back as the
// default at the next read. The frequencies go out as one text, which QSettings quotes because of
// its commas.
bool WriteSearchOptions(SettingsStore& store, const SearchOptions& options) {
  return store.WriteTexts(QString::fromLatin1(kOptionsSection),
                     {{QString::fromLatin1(kHoldLevelKey), QString::number(options.holdLevel)},
                      {QString::fromLatin1(kHangTimeMsKey), QString::number(options.hangTimeMs)},
                      {QString::fromLatin1(kLongestHoldSKey), QString::number(options.longestHoldS)},
                      {QString::fromLatin1(kSkippedFrequenciesKey),
                       FormatFrequencyList(options.skippedFrequencies)},
                      {QString::fromLatin1(kReceiverDelayMsKey), QString::number(options.receiverDelayMs)},
                      {QString::fromLatin1(kRemoteControlKey), QString::number(options.remoteControl ? 1 : 0)},
                      {QString::fromLatin1(kStepTimeMsKey), QString::number(options.stepTimeMs)}});
}

std::int32_t ReadPriorityEveryS(SettingsStore& store) {
  const QHash<QString, QString> texts =
      store.ReadTexts(QString::fromLatin1(kOptionsSection), {QString::fromLatin1(kPriorityEverySKey)});
  // A stored 0 is kept as 0, meaning never; only a missing or refused value gives the default.
  return NumberOf(texts, kPriorityEverySKey, kMaxPriorityEveryS, kDefaultPriorityEveryS);
}

ChannelListChoice ReadChannelListChoice(SettingsStore& store) {
  const QHash<QString, QString> texts = store.ReadTexts(
      QString::fromLatin1(kOptionsSection), {QString::fromLatin1(kSearchInKey), QString::fromLatin1(kChannelListKey)});
  ChannelListChoice choice;
  // Not trimmed, unlike the words and numbers, since a file name may begin or end with spaces.
  choice.path = texts.value(QString::fromLatin1(kChannelListKey));
  // Needs the path read just above: SearchIn=list without a ChannelList searches the range.
  choice.searchList = texts.value(QString::fromLatin1(kSearchInKey)).trimmed() == QLatin1String(kSearchInList) &&
                      !choice.path.isEmpty();
  return choice;
}

// The path is written even when the range is chosen, so switching back to the list finds its file
// again.
bool WriteChannelListChoice(SettingsStore& store, const ChannelListChoice& choice) {
  return store.WriteTexts(
      QString::fromLatin1(kOptionsSection),
      {{QString::fromLatin1(kSearchInKey), QString::fromLatin1(choice.searchList ? kSearchInList : kSearchInRange)},
       {QString::fromLatin1(kChannelListKey), choice.path}});
}

ListenChoice ReadListenChoice(SettingsStore& store) {
  const QHash<QString, QString> texts = store.ReadTexts(
      QString::fromLatin1(kOptionsSection), {QString::fromLatin1(kListenKey), QString::fromLatin1(kListenToKey)});
  ListenChoice choice;
  const QString when = texts.value(QString::fromLatin1(kListenKey)).trimmed();
  // The choice starts as kOff and only an exact match changes it. Case matters here: "Holds" stays
  // off.
  if (when == QLatin1String(kListenHolds)) choice.when = ListenChoice::When::kHolds;
  if (when == QLatin1String(kListenAlways)) choice.when = ListenChoice::When::kAlways;
  choice.output = texts.value(QString::fromLatin1(kListenToKey)).trimmed();
  return choice;
}

bool WriteListenChoice(SettingsStore& store, const ListenChoice& choice) {
  // Starts from off, so a value matching neither test below is stored as off.
  const char* when = kListenOff;
  if (choice.when == ListenChoice::When::kHolds) when = kListenHolds;
  if (choice.when == ListenChoice::When::kAlways) when = kListenAlways;
  return store.WriteTexts(QString::fromLatin1(kOptionsSection),
                          {{QString::fromLatin1(kListenKey), QString::fromLatin1(when)},
                           {QString::fromLatin1(kListenToKey), choice.output}});
}

RecordOptions ReadRecordOptions(SettingsStore& store) {
  const QHash<QString, QString> texts = store.ReadTexts(
      QString::fromLatin1(kOptionsSection),
      {QString::fromLatin1(kRecordDirKey), QString::fromLatin1(kRecordFormatKey),
       QString::fromLatin1(kRecordPreRollMsKey), QString::fromLatin1(kRecordMinMsKey)});
  RecordOptions options;
  options.dir = texts.value(QString::fromLatin1(kRecordDirKey));
  // Case does not matter for this word: "WAV" selects WAV, while a missing key or "mp3" gives
  // FLAC.
  options.wav = texts.value(QString::fromLatin1(kRecordFormatKey)).trimmed().compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0;
  // Both lengths accept 0 as a real value, so RecordPreRollMs=0 does not turn into the default
  // 300.
  options.preRollMs = NumberOf(texts, kRecordPreRollMsKey, kRecordPreRollMaxMs, kRecordPreRollDefaultMs);
  options.minMs = NumberOf(texts, kRecordMinMsKey, kRecordMinMaxMs, kRecordMinDefaultMs);
  return options;
}

// An empty folder is written as well, which is how recording is turned off in the file. The format
// is stored as one of the two lower-case words, whatever spelling was read.
bool WriteRecordOptions(SettingsStore& store, const RecordOptions& options) {
  return store.WriteTexts(
      QString::fromLatin1(kOptionsSection),
      {{QString::fromLatin1(kRecordDirKey), options.dir},
       {QString::fromLatin1(kRecordFormatKey), QString::fromLatin1(options.wav ? "wav" : "flac")},
       {QString::fromLatin1(kRecordPreRollMsKey), QString::number(options.preRollMs)},
       {QString::fromLatin1(kRecordMinMsKey), QString::number(options.minMs)}});
}

}  // namespace velmora
