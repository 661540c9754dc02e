// SPDX-License-Identifier: GPL-3.0-or-later
#include "hit_csv_file.h"

#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "writer/file_writer.h"

namespace velmora {

QString HitCsvLine(const Hit& hit) {
  QStringList fields;
  for (const HitCsvColumn& column : kHitCsvColumns) fields << CsvField(column.text(hit));
  return fields.join(QLatin1Char(','));
}

QByteArray HitsCsvText(const HitTracker& tracker, std::size_t& hits) {
  QByteArray text = QByteArray::fromStdString(HitCsvHeader()) + '\n';
  hits = 0;
  for (std::size_t row = tracker.Count(); row-- > 0;) {
    const Hit& hit = tracker.At(row);
    if (hit.ongoing) continue;
    text += HitCsvLine(hit).toUtf8() + '\n';
    ++hits;
  }
  return text;
}

namespace {

// Why `path` must not be replaced by an export, or empty when it may.
QString ExportRefusal(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
    if (errno == ENOENT) return {};  // nothing there yet
    return QString::fromLocal8Bit(std::strerror(errno));
  }
  if (S_ISREG(status.st_mode)) return {};
  // QSaveFile would put a regular file in its place by renaming over it.
  if (S_ISDIR(status.st_mode)) return QStringLiteral("it is a folder");
  if (S_ISCHR(status.st_mode)) return QStringLiteral("it is a character device, not a file");
  if (S_ISBLK(status.st_mode)) return QStringLiteral("it is a block device, not a file");
  if (S_ISFIFO(status.st_mode)) return QStringLiteral("it is a FIFO, not a file");
  if (S_ISSOCK(status.st_mode)) return QStringLiteral("it is a socket, not a file");
  return QStringLiteral("it is not a regular file");
}

}  // namespace

HitsExport WriteHitsExport(const QString& path, const QByteArray& text, std::size_t hits) {
  HitsExport outcome;
  outcome.path = path;
  outcome.hits = hits;
  outcome.error = ExportRefusal(path);
  if (!outcome.error.isEmpty()) return outcome;
  QSaveFile file(path);
  outcome.written = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
  if (!outcome.written) outcome.error = file.errorString();
  return outcome;
}

void ExportHitsCsv(const HitTracker& tracker, const QString& path, FileWriter& writer,
                   const std::shared_ptr<ReplyLink>& reply, std::function<void(const HitsExport&)> done) {
  std::size_t hits = 0;
  QByteArray text = HitsCsvText(tracker, hits);
  const bool posted = writer.Post([path, text = std::move(text), hits, reply, done] {
    const HitsExport outcome = WriteHitsExport(path, text, hits);
    reply->Post([done, outcome] { done(outcome); });
  });
  if (!posted) {
    HitsExport outcome;
    outcome.path = path;
    outcome.hits = hits;
    outcome.error = QStringLiteral("the program is ending");
    reply->Post([done = std::move(done), outcome] { done(outcome); });
  }
}

HitCsvFile::HitCsvFile(QString path, std::ostream& messages, FileWriter& writer)
    : m_path(std::move(path)),
      m_writer(writer),
      m_target(std::make_shared<HitsFileTarget>(QFile::encodeName(m_path).toStdString(), messages)) {
  // The target lives on with the writer's jobs; its news comes here only while this lives.
  m_target->SetWritableChanged([this, link = m_replies.Link()](bool writable) {
    link->Post([this, writable] { OnWritableHeard(writable); });
  });
}

HitCsvFile::~HitCsvFile() = default;

void HitCsvFile::CheckWritable() {
  m_writer.Post([target = m_target] { target->Check(); });
}

void HitCsvFile::Append(const Hit& hit) {
  // The line is made on the writer's thread: the hit's recording is finished there first, so
  // its file's name is known by then.
  m_writer.Post([target = m_target, hit] { target->Append(HitCsvFields(hit)); });
}

void HitCsvFile::OnWritableHeard(bool writable) {
  if (writable == m_writable) return;
  m_writable = writable;
  if (m_writableChanged) m_writableChanged(writable);
}

}  // namespace velmora
