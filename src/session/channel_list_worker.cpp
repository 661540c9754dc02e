// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/channel_list_worker.h"

#include <QMetaObject>
#include <QThread>
#include <mutex>
#include <utility>

#include "channels/channel_list_file.h"

namespace velmora {

// What the worker's thread and the window's share: once closed, the worker may be gone, so
// nothing is posted to it any more.
struct ChannelListWorker::Shared {
  std::mutex mutex;
  bool closed = false;
};

ChannelListWorker::ChannelListWorker(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_thread(new QThread), m_context(new QObject) {
  m_thread->setObjectName(QStringLiteral("channel lists"));
  m_context->moveToThread(m_thread);
  m_thread->start();
}

ChannelListWorker::~ChannelListWorker() { Stop(); }

template <typename Result>
void ChannelListWorker::Run(std::function<Result()> job, std::function<void(const Result&)> done) {
  if (m_thread == nullptr) return;
  QMetaObject::invokeMethod(
      m_context,
      [shared = m_shared, self = this, job = std::move(job), done = std::move(done)]() mutable {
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
  Run<Answer>([programFileName] { return Answer{ChannelListFolder(programFileName), MakeChannelListFolder(programFileName)}; },
              [done = std::move(done)](const Answer& answer) { done(answer.first, answer.second); });
}

void ChannelListWorker::Stop() {
  if (m_thread == nullptr) return;
  {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->closed = true;
  }
  m_thread->quit();
  if (m_thread->wait(kStopWaitMs)) {
    delete m_context;
    delete m_thread;
  }
  // Else a job is stuck in the file system: its thread is left to end with the program.
  m_thread = nullptr;
  m_context = nullptr;
}

}  // namespace velmora
