// SPDX-License-Identifier: GPL-3.0-or-later
#include "hits/hit_csv_columns.h"

namespace velmora {

// Runs every hit through the single column table, so names, header and fields share one order and
// count. Each column function returns plain text, and HitCsvFields quotes it afterwards through
// CsvField.
QString HitBeganCsvText(const Hit& hit) { return Iso8601Text(hit.began); }
QString HitFrequencyCsvText(const Hit& hit) { return QString::number(hit.frequencyKHz); }
QString HitPeakCsvText(const Hit& hit) { return QString::number(hit.peak); }
QString HitSecondsCsvText(const Hit& hit) { return DurationSecondsText(hit); }
QString HitChannelCsvText(const Hit& hit) { return hit.channel; }

// The slot is read at the moment of the call, so the same hit can give an empty field first and
// its path once Set has run.
QString HitRecordingCsvText(const Hit& hit) {
  if (hit.recording == nullptr) return QString();
  return QString::fromStdString(hit.recording->Get().relativePath);
}

std::vector<std::string> HitCsvColumnNames() {
  std::vector<std::string> names;
  for (const HitCsvColumn& column : kHitCsvColumns) names.emplace_back(column.name);
  return names;
}

std::string HitCsvHeader() {
  std::string header;
  for (const HitCsvColumn& column : kHitCsvColumns) {
    // The comma goes in front of each later name, which leaves none at the end.
    if (!header.empty()) header += ',';
    header += column.name;
  }
  return header;
}

std::vector<std::string> HitCsvFields(const Hit& hit) {
  std::vector<std::string> fields;
  for (const HitCsvColumn& column : kHitCsvColumns)
    fields.push_back(CsvField(column.text(hit)).toUtf8().toStdString());
  return fields;
}

QString CsvField(const QString& text) {
  const bool needsQuotes = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                           text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
  if (!needsQuotes) return text;
  QString quoted = text;
  // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
  // too: 5" whip becomes "5"" whip".
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace velmora
