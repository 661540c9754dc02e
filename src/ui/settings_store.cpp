// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace velmora {
namespace {

constexpr char kFreqStart[] = "FreqStart";
constexpr char kFreqCurrent[] = "FreqCurrent";
constexpr char kFreqEnd[] = "FreqEnd";
constexpr char kFreqStep[] = "FreqStep";

QString ReadText(QSettings& settings, const char* name, const QString& fallback) {
  const QVariant value = settings.value(QString::fromLatin1(name));
  // Only a text is a field's value; anything else in a hand-edited file (a list made of
  // unquoted commas, a byte array) counts as unreadable.
  if (value.typeId() != QMetaType::QString) return fallback;
  return value.toString();
}

}  // namespace

StoredFields DefaultFields() {
  return StoredFields{QStringLiteral("433000"), QStringLiteral("433000"), QStringLiteral("433200"),
                      QStringLiteral("1")};
}

SettingsStore::SettingsStore(const QString& applicationName)
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QString::fromLatin1(kCompanyKey), applicationName)),
#ifdef Q_OS_WIN
      m_fileBased(false)
#else
      m_fileBased(true)
#endif
{
}

SettingsStore::SettingsStore(IniFile file)
    : m_settings(std::make_unique<QSettings>(file.path, QSettings::IniFormat)), m_fileBased(true) {}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::Location() const { return m_settings->fileName(); }

StoredFields SettingsStore::Read(const StoredFields& fallback) {
  // The store's folder comes into being on the first read, before anything is written.
  if (m_fileBased) QDir().mkpath(QFileInfo(m_settings->fileName()).absolutePath());

  m_settings->beginGroup(QString::fromLatin1(kSection));
  StoredFields fields;
  fields.start = ReadText(*m_settings, kFreqStart, fallback.start);
  fields.current = ReadText(*m_settings, kFreqCurrent, fallback.current);
  fields.end = ReadText(*m_settings, kFreqEnd, fallback.end);
  fields.step = ReadText(*m_settings, kFreqStep, fallback.step);
  m_settings->endGroup();
  return fields;
}

void SettingsStore::Write(const StoredFields& fields) {
  m_settings->beginGroup(QString::fromLatin1(kSection));
  m_settings->setValue(QString::fromLatin1(kFreqStart), fields.start);
  m_settings->setValue(QString::fromLatin1(kFreqCurrent), fields.current);
  m_settings->setValue(QString::fromLatin1(kFreqEnd), fields.end);
  m_settings->setValue(QString::fromLatin1(kFreqStep), fields.step);
  m_settings->endGroup();
  // A store that cannot be written simply keeps nothing; there is nobody to tell.
  m_settings->sync();
}

}  // namespace velmora
