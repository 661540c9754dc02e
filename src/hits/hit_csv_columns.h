// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The columns of the hits as CSV, in one table: the header a new hits file, an export and the
// kept hits start with, and what each row holds. A column is added here, with the function
// that gives its text, and every writer of hits writes it. A file that began with an older
// header keeps getting rows in its own columns (hits/hits_file_target.h).

#include <QString>
#include <string>
#include <vector>

#include "hits/hit.h"

namespace velmora {

struct HitCsvColumn {
  const char* name;                 // as the header names it
  QString (*text)(const Hit& hit);  // the field's text, before CSV quoting
};

QString HitBeganCsvText(const Hit& hit);      // ISO 8601 local time with its offset
QString HitFrequencyCsvText(const Hit& hit);  // kHz
QString HitPeakCsvText(const Hit& hit);       // 0..32768
QString HitSecondsCsvText(const Hit& hit);    // DurationSecondsText
QString HitChannelCsvText(const Hit& hit);    // the channel's name, or empty
// The hit's recording, by its path in the recordings folder; empty when it was not recorded
// or not kept, or while its file is still being written.
QString HitRecordingCsvText(const Hit& hit);

inline constexpr HitCsvColumn kHitCsvColumns[] = {
    {"began", &HitBeganCsvText},
    {"frequency_khz", &HitFrequencyCsvText},
    {"peak", &HitPeakCsvText},
    {"seconds", &HitSecondsCsvText},
    {"channel", &HitChannelCsvText},
    {"recording", &HitRecordingCsvText},
};

// The columns' names, in order.
std::vector<std::string> HitCsvColumnNames();
// "began,frequency_khz,...": the names joined, without a line end.
std::string HitCsvHeader();
// The hit's fields in the columns' order, each quoted as CSV needs it (CsvField), in UTF-8.
std::vector<std::string> HitCsvFields(const Hit& hit);

// One field as CSV writes it: in double quotes (inner quotes doubled) when it holds a comma, a
// quote or a line break; as it is otherwise.
QString CsvField(const QString& text);

}  // namespace velmora
