// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The per-user store of the four frequency fields, kept from one run to the next.
//
// The program's own store is QSettings' native per-user store under the company key
// "Local AppWizard-Generated Applications" and the application name (the program file's base
// name), group "Data"; on Linux that is
// $XDG_CONFIG_HOME/Local AppWizard-Generated Applications/<name>.conf.
//
// Texts are stored and given back exactly as typed: empty stays empty, anything else (any
// length, any characters) comes back unchanged. Nothing is ever reported: a value that cannot
// be read gives its fallback, a store that cannot be written keeps nothing of the new values.

#include <QString>
#include <memory>

class QSettings;

namespace velmora {

// The four fields' texts.
struct StoredFields {
  QString start;    // "FreqStart"
  QString current;  // "FreqCurrent"
  QString end;      // "FreqEnd"
  QString step;     // "FreqStep"
};

// What a first run shows.
StoredFields DefaultFields();

class SettingsStore {
 public:
  static constexpr char kCompanyKey[] = "Local AppWizard-Generated Applications";
  static constexpr char kSection[] = "Data";

  // The user's store for `applicationName`.
  explicit SettingsStore(const QString& applicationName);

  // A store kept in the INI file at `filePath` (for tests and tools).
  struct IniFile {
    QString path;
  };
  explicit SettingsStore(IniFile file);

  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Where the values live (a file path on Linux).
  QString Location() const;

  // Reads "FreqStart", "FreqCurrent", "FreqEnd", "FreqStep" in that order; each value that is
  // missing or not a text gives the matching text of `fallback`. Creates the store's folder.
  StoredFields Read(const StoredFields& fallback);

  // Writes the four values in the same order and flushes them to the medium at once.
  void Write(const StoredFields& fields);

 private:
  std::unique_ptr<QSettings> m_settings;
  bool m_fileBased;
};

}  // namespace velmora
