// SPDX-License-Identifier: GPL-3.0-or-later

#include "report_log_reader.h"

#include <QFile>

// Parses the log's text into entries and filters the tuned frequencies out of them. The file is
// read in one go, so lines added later need another call. A log that cannot be opened gives an
// empty list, just as an empty one does.
QVector<LoggedReport> ReadReportLog(const QString& path) {
  QVector<LoggedReport> reports;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return reports;
  const QByteArray content = file.readAll();
  const QList<QByteArray> lines = content.split('\n');
  // The last piece is empty or a line still being written.
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    const QStringList words = QString::fromUtf8(lines[i]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Lines without these two words in place are skipped. Six words are enough: a report without
    // bytes is kept with `bytes` empty.
    if (words.size() < 6 || words[3] != QLatin1String("freq") || words[5] != QLatin1String("report"))
      continue;
    LoggedReport report;
    report.seconds = words[0].toDouble();
    report.kind = words[1];
    report.index = words[2].toInt();
    // The -1 is what TunedFrequencies later leaves out.
    report.frequencyKHz = words[4] == QLatin1String("-") ? -1 : words[4].toInt();
    report.bytes = words.mid(6).join(QLatin1Char(' '));
    reports.push_back(report);
  }
  return reports;
}

QVector<int> TunedFrequencies(const QVector<LoggedReport>& reports, int index) {
  QVector<int> frequencies;
  for (const LoggedReport& report : reports) {
    if (report.kind == QLatin1String("dongle") && report.index == index && report.frequencyKHz >= 0)
      frequencies.push_back(report.frequencyKHz);
  }
  return frequencies;
}
