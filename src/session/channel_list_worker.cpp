// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/channel_list_worker.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <mutex>
#include <utility>

#include "channels/channel_list_file.h"

namespace velmora {

// What the worker's thread and the window's share: once closed, the worker may be gone, so
// nothing is posted to it any more.
struct ChannelListWorker::Shared {
  // Held while the worker's thread checks `closed` and posts an answer, and while Stop() sets it,
  // so the worker object cannot go away between check and post.
  std::mutex mutex;
  bool closed = false;
};

// The thread gets no parent, so Stop() alone decides whether it is deleted or left running. Jobs
// are posted to `m_context`, which lives on that thread, and so run there one after another.
ChannelListWorker::ChannelListWorker(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_thread(new QThread), m_context(new QObject) {
  m_thread->setObjectName(QStringLiteral("channel lists"));
  m_context->moveToThread(m_thread);
  m_thread->start();
}

ChannelListWorker::~ChannelListWorker() { Stop(); }

template <typename Result>
void ChannelListWorker::Run(std::function<Result()> job, std::function<void(const Result&)> done) {
  // After Stop() a job is dropped and its `done` is never called.
  if (m_thread == nullptr) return;
  QMetaObject::invokeMethod(
      m_context,
      [shared = m_shared, self = this, job = std::move(job), done = std::move(done)]() mutable {
        // The job runs without the mutex, so a slow file does not keep Stop() from taking it.
        Result result = job();
        const std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->closed) return;
        QMetaObject::invokeMethod(
            self,
            [shared, done = std::move(done), result = std::move(result)] {
              if (!shared->closed) done(result);  // an answer already queued when Stop() came
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void ChannelListWorker::Read(const QString& path, std::function<void(const ChannelListReading&)> done) {
  Run<ChannelListReading>([path] { return ReadChannelList(path); }, std::move(done));
}

void ChannelListWorker::Write(const QString& path, const QList<Channel>& channels, ChannelListFormat format,
                              std::function<void(const std::optional<QString>&)> done) {
  Run<std::optional<QString>>([path, channels, format] { return WriteChannelList(path, channels, format); },
                              std::move(done));
}

void ChannelListWorker::MakeFolder(
    const QString& programFileName,
    std::function<void(const QString& folder, const std::optional<QString>& trouble)> done) {
  using Answer = std::pair<QString, std::optional<QString>>;
  // The folder's path is handed over even when making it failed, so `done` has to look at
  // `trouble` to tell.
  Run<Answer>([programFileName] { return Answer{ChannelListFolder(programFileName), MakeChannelListFolder(programFileName)}; },
              [done = std::move(done)](const Answer& answer) { done(answer.first, answer.second); });
}

namespace {

// The first path in `folder` for `baseName` that nothing stands at; lstat, so a dangling link
// counts as taken.
QString FreePath(const QString& folder, const QString& baseName) {
  const QDir dir(folder);
  // Tries "name.csv", then "name-2.csv" and so on up to "name-9999.csv"; after that the empty path
  // tells Import() that no name was free.
  for (int n = 1; n < 10000; ++n) {
    const QString name = n == 1 ? baseName + QStringLiteral(".csv") : QStringLiteral("%1-%2.csv").arg(baseName).arg(n);
    const QString path = dir.filePath(name);
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) return path;
  }
  return QString();
}

// The first line of a reading that was not taken, or the messages joined.
QString WhyNot(const ChannelListReading& reading) {
  // Keeps only the first message. Without messages the text is empty, but an optional made from it
  // still holds a value, so callers still see a failure.
  return reading.messages.isEmpty() ? QString() : reading.messages.first();
}

}  // namespace

void ChannelListWorker::Import(const QString& from, const QString& folder,
                               std::function<void(const QString& savedTo, const std::optional<QString>& trouble)> done) {
  using Answer = std::pair<QString, std::optional<QString>>;
  Run<Answer>(
      [from, folder]() -> Answer {
        const ChannelListReading reading = ReadChannelList(from);
        if (!reading.taken) return {QString(), WhyNot(reading)};
        // Only the last suffix goes: "my.list.csv" gives "my.list", while ".csv" leaves nothing
        // and becomes "channels".
        const QString baseName = QFileInfo(from).completeBaseName().isEmpty() ? QStringLiteral("channels")
                                                                             : QFileInfo(from).completeBaseName();
        const QString to = FreePath(folder, baseName);
        if (to.isEmpty()) return {QString(), QStringLiteral("velmora: no free name for %1 in %2").arg(baseName, folder)};
        const std::optional<QString> trouble = WriteChannelList(to, reading.channels, ChannelListFormat::Own);
        // The path is emptied when the write failed, so a path that is not empty means the list
        // was saved.
        return {trouble ? QString() : to, trouble};
      },
      [done = std::move(done)](const Answer& answer) { done(answer.first, answer.second); });
}

void ChannelListWorker::Export(const QString& listPath, const QString& to, ChannelListFormat format,
                               std::function<void(const std::optional<QString>&)> done) {
  Run<std::optional<QString>>(
      [listPath, to, format]() -> std::optional<QString> {
        // The list is read before `to` is touched, so one that cannot be read leaves the target as
        // it was.
        const ChannelListReading reading = ReadChannelList(listPath);
        if (!reading.taken) return WhyNot(reading);
        return WriteChannelList(to, reading.channels, format);
      },
      std::move(done));
}

void ChannelListWorker::ListFolder(const QString& folder, std::function<void(const QStringList& lists)> done) {
  Run<QStringList>([folder] { return ChannelListsIn(folder); }, std::move(done));
}

void ChannelListWorker::Apply(const QList<ChannelListChange>& changes,
                              std::function<void(const QStringList& troubles)> done) {
  Run<QStringList>(
      [changes] {
        // One empty entry per change, at the same index; an entry still empty at the end means no
        // step of that change failed.
        QStringList troubles(changes.size());
        const auto note = [&troubles](qsizetype i, const std::optional<QString>& trouble) {
          if (trouble) troubles[i] = *trouble;
        };
        // Removals go first to free their paths: with a.csv renamed to b.csv and the old b.csv
        // removed in one go, the rename finds b.csv free, whichever change is listed first.
        for (qsizetype i = 0; i < changes.size(); ++i)
          if (changes.at(i).to.isEmpty() && !changes.at(i).from.isEmpty()) note(i, RemoveChannelList(changes.at(i).from));
        // Renames run in list order, so in a chain the change from b to c has to stand before the
        // one from a to b.
        for (qsizetype i = 0; i < changes.size(); ++i) {
          const ChannelListChange& change = changes.at(i);
          if (!change.from.isEmpty() && !change.to.isEmpty() && change.from != change.to)
            note(i, RenameChannelList(change.from, change.to));
        }
        for (qsizetype i = 0; i < changes.size(); ++i) {
          const ChannelListChange& change = changes.at(i);
          // Removals are done by now, and a change whose rename failed is skipped, since its
          // content belongs at a path it never reached.
          if (change.to.isEmpty() || !troubles.at(i).isEmpty()) continue;
          if (change.from.isEmpty())
            note(i, CreateChannelList(change.to, change.channels));
          else if (change.write)
            note(i, WriteChannelList(change.to, change.channels, ChannelListFormat::Own));
        }
        return troubles;
      },
      std::move(done));
}

void ChannelListWorker::Stop() {
  if (m_thread == nullptr) return;
  {
    // The lock is let go before the wait below; held on, it would block a job that is just about
    // to post its answer, and the wait would run out.
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->closed = true;
  }
  m_thread->quit();
  // Both objects may be deleted only once the thread has finished: `m_context` belongs to it, and
  // destroying a running QThread ends the program.
  if (m_thread->wait(kStopWaitMs)) {
    delete m_context;
    delete m_thread;
  }
  // Else a job is stuck in the file system: its thread is left to end with the program.
  m_thread = nullptr;
  // The null pointers mark the worker as stopped, so Run() drops new jobs and a second Stop(),
  // such as the destructor's, returns at once.
  m_context = nullptr;
}

}  // namespace velmora
