// SPDX-License-Identifier: GPL-3.0-or-later
#include "hit_csv_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <utility>

namespace velmora {

QString CsvField(const QString& text) {
  const bool needsQuotes = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                           text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
  if (!needsQuotes) return text;
  QString quoted = text;
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString HitCsvLine(const Hit& hit) {
  return CsvField(Iso8601Text(hit.began)) + QLatin1Char(',') +
         CsvField(QString::number(hit.frequencyKHz)) + QLatin1Char(',') +
         CsvField(QString::number(hit.peak)) + QLatin1Char(',') +
         CsvField(DurationSecondsText(hit));
}

bool ExportHitsCsv(const HitTracker& tracker, const QString& path, QString* error) {
  QByteArray text = QByteArray(kHitsCsvHeader) + '\n';
  for (std::size_t row = tracker.Count(); row-- > 0;) {
    const Hit& hit = tracker.At(row);
    if (!hit.ongoing) text += HitCsvLine(hit).toUtf8() + '\n';
  }
  QSaveFile file(path);
  const bool written = file.open(QIODevice::WriteOnly | QIODevice::Text) &&
                       file.write(text) == text.size() && file.commit();
  if (!written && error != nullptr) *error = file.errorString();
  return written;
}

HitCsvFile::HitCsvFile(QString path, std::ostream& messages)
    : m_path(std::move(path)), m_messages(messages) {}

bool HitCsvFile::CheckWritable() {
  const QFileInfo file(m_path);
  bool writable = false;
  if (file.exists()) {
    writable = file.isFile() && file.isWritable();
  } else {
    const QFileInfo folder(file.absolutePath());
    writable = folder.isDir() && folder.isWritable();
  }
  SetWritable(writable, QStringLiteral("cannot be made or written"));
  return writable;
}

bool HitCsvFile::Append(const Hit& hit) {
  QFile file(m_path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
    SetWritable(false, file.errorString());
    return false;
  }
  QByteArray text;
  if (file.size() == 0) text += QByteArray(kHitsCsvHeader) + '\n';
  text += HitCsvLine(hit).toUtf8() + '\n';
  // One write of the whole text, so a hit is either in the file or not.
  const bool written = file.write(text) == text.size() && file.flush();
  const QString reason = file.errorString();
  file.close();
  SetWritable(written, reason);
  return written;
}

void HitCsvFile::SetWritable(bool writable, const QString& reason) {
  if (m_writable && !writable) {
    m_messages << "velmora: hits file not writable: " << m_path.toStdString() << " ("
               << reason.toStdString() << ")\n";
    m_messages.flush();
  }
  const bool changed = writable != m_writable;
  m_writable = writable;
  if (changed && m_writableChanged) m_writableChanged(writable);
}

}  // namespace velmora
