// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <future>
#include <memory>

#include "writer/file_writer.h"

namespace velmora::test {

// Reads and writes whole files for the tests, and waits for the file writer by posting a job that
// fulfils a promise.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return file.readAll();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool Drain(FileWriter& writer, std::function<void()> work) {
  // Shared with the job, which may still run after a timed-out Drain has returned; a promise on
  // this stack would be gone by then.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  if (!writer.Post([done, work = std::move(work)] {
        if (work) work();
        done->set_value();
      }))
    return false;
  if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return false;
  // Delivers the events already queued for this thread, since no event loop is running here to do
  // so.
  QCoreApplication::sendPostedEvents();
  return true;
}

}  // namespace velmora::test
