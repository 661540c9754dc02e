// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads and writes channel list files on a thread of its own, so that a slow or odd file never
// holds up the window: each job runs there in the order given, and its answer comes back as a
// queued call on the thread that made the worker (the window's).
//
// Stop() (also the destructor) ends it: no answer comes after it, and it waits a bounded time
// for a job still running; one stuck in the file system is left to finish on its own, holding
// nothing of the window's.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "channels/channel.h"
#include "channels/channel_list_text.h"

class QThread;

namespace velmora {

// One change to the lists of the channels folder, as the list editor's OK makes them.
struct ChannelListChange {
  QString from;  // the list's path now; empty for a new list
  QString to;    // its path after; empty: the list is removed
  bool write = false;  // `channels` become its content (always for a new list)
  QList<Channel> channels;
};

class ChannelListWorker final : public QObject {
 public:
  // How long Stop() waits for a job still running.
  static constexpr int kStopWaitMs = 1000;

  explicit ChannelListWorker(QObject* parent = nullptr);
  ~ChannelListWorker() override;

  // ReadChannelList(path).
  void Read(const QString& path, std::function<void(const ChannelListReading&)> done);
  // WriteChannelList(path, ...): nothing when written, else the one line why not.
  void Write(const QString& path, const QList<Channel>& channels, ChannelListFormat format,
             std::function<void(const std::optional<QString>&)> done);
  // The channels folder for `programFileName`, made when needed: the folder, or the one line
  // saying why it could not be made.
  void MakeFolder(const QString& programFileName,
                  std::function<void(const QString& folder, const std::optional<QString>& trouble)> done);

  // Reads the list at `from` (any format this program knows) and saves it in its own format
  // in `folder` under the file's base name, never over a file that is there ("name-2.csv",
  // ...): the path saved to, or the one line why nothing was.
  void Import(const QString& from, const QString& folder,
              std::function<void(const QString& savedTo, const std::optional<QString>& trouble)> done);
  // Reads the list at `listPath` and writes it to `to` in `format`: nothing, or the line why not.
  void Export(const QString& listPath, const QString& to, ChannelListFormat format,
              std::function<void(const std::optional<QString>&)> done);

  // ChannelListsIn(folder): the paths of the lists there.
  void ListFolder(const QString& folder, std::function<void(const QStringList& lists)> done);
  // Makes `changes` in one go, in this order: the removals, the renames (never over a file
  // that is there), then the writes (a new list never over a file that is there). A change
  // that fails does not stop the others; a list whose rename failed is not written, so its
  // old file never gets the new content. `troubles` has one entry per change, in their order:
  // empty when it was made, else the one line why not.
  void Apply(const QList<ChannelListChange>& changes, std::function<void(const QStringList& troubles)> done);

  void Stop();

 private:
  struct Shared;
  // Runs `job` on the worker's thread and hands its result to `done` here, unless stopped.
  template <typename Result>
  void Run(std::function<Result()> job, std::function<void(const Result&)> done);

  std::shared_ptr<Shared> m_shared;
  QThread* m_thread = nullptr;
  QObject* m_context = nullptr;  // lives on m_thread
};

}  // namespace velmora
