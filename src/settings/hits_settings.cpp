// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/hits_settings.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include "settings/search_options_store.h"
#include "settings/settings_store.h"

namespace velmora {
namespace {

// Carries the hits window's place, its export folder and the choice to keep hits between the
// program's types and the texts of the SettingsStore. The place is read as a whole or not at all,
// while the folder stands on its own. Writing leaves out what is not set, so a value stored
// earlier stays in the file.
constexpr char kXKey[] = "X";
constexpr char kYKey[] = "Y";
constexpr char kWidthKey[] = "Width";
constexpr char kHeightKey[] = "Height";
constexpr char kExportFolderKey[] = "ExportFolder";
constexpr char kKeepHitsKey[] = "KeepHits";

// Far beyond any desktop of screens, well inside what the window system takes.
constexpr int kLargestCoordinate = 1000000;
constexpr int kLargestSize = 100000;

QString Key(const char* key) { return QString::fromLatin1(key); }

// Digits with an optional minus sign, nothing else, within -limit..limit.
std::optional<int> Coordinate(const QHash<QString, QString>& texts, const char* key, int limit) {
  // A missing key gives an empty text, which the length check below refuses together with a lone
  // minus sign.
  const QString text = texts.value(Key(key)).trimmed();
  const qsizetype first = text.startsWith(QLatin1Char('-')) ? 1 : 0;
  // Seven digits are enough for 1000000 and always fit an int, so toInt() cannot overflow. Leading
  // zeros count too: "00000042" is refused.
  if (text.size() == first || text.size() - first > 7) return std::nullopt;
  for (qsizetype i = first; i < text.size(); ++i) {
    // QChar::isDigit() would also let digits of other scripts through.
    if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return std::nullopt;
  }
  const int value = text.toInt();
  if (value < -limit || value > limit) return std::nullopt;
  return value;
}

}  // namespace

HitsWindowSettings ReadHitsWindowSettings(SettingsStore& store) {
  const QHash<QString, QString> texts =
      store.ReadTexts(QString::fromLatin1(kHitsWindowSection),
                      {Key(kXKey), Key(kYKey), Key(kWidthKey), Key(kHeightKey), Key(kExportFolderKey)});
  HitsWindowSettings settings;
  settings.exportFolder = texts.value(Key(kExportFolderKey));
  const auto x = Coordinate(texts, kXKey, kLargestCoordinate);
  const auto y = Coordinate(texts, kYKey, kLargestCoordinate);
  const auto width = Coordinate(texts, kWidthKey, kLargestSize);
  const auto height = Coordinate(texts, kHeightKey, kLargestSize);
  // X and Y may be negative, as on a screen left of the main one, but Coordinate() lets a negative
  // or zero size through as well, so sizes are checked here. Width=0 drops the whole place and
  // keeps the export folder read above.
  if (x && y && width && height && *width > 0 && *height > 0) settings.geometry = QRect(*x, *y, *width, *height);
  return settings;
}

bool WriteHitsWindowSettings(SettingsStore& store, const HitsWindowSettings& settings) {
  QList<SettingsStore::NamedText> values;
  if (settings.geometry) {
    values << SettingsStore::NamedText{Key(kXKey), QString::number(settings.geometry->x())}
           << SettingsStore::NamedText{Key(kYKey), QString::number(settings.geometry->y())}
           << SettingsStore::NamedText{Key(kWidthKey), QString::number(settings.geometry->width())}
           << SettingsStore::NamedText{Key(kHeightKey), QString::number(settings.geometry->height())};
  }
  if (!settings.exportFolder.isEmpty())
    values << SettingsStore::NamedText{Key(kExportFolderKey), settings.exportFolder};
  // Nothing to store counts as success, and the file is not touched.
  if (values.isEmpty()) return true;
  return store.WriteTexts(QString::fromLatin1(kHitsWindowSection), values);
}

bool ReadKeepHits(SettingsStore& store) {
  const QHash<QString, QString> texts = store.ReadTexts(QString::fromLatin1(kOptionsSection), {Key(kKeepHitsKey)});
  // Only the exact digit counts once spaces are trimmed: "true" and "01" read as off, as does a
  // missing key.
  return texts.value(Key(kKeepHitsKey)).trimmed() == QLatin1String("1");
}

bool WriteKeepHits(SettingsStore& store, bool keep) {
  return store.WriteTexts(QString::fromLatin1(kOptionsSection),
                          {{Key(kKeepHitsKey), keep ? QStringLiteral("1") : QStringLiteral("0")}});
}

}  // namespace velmora
