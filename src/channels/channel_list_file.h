// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Channel list files on disk: reading one (in any format channel_list_text.h knows), writing
// one in the own format or CHIRP's, and the folder the user's lists live in.
//
// The same rules as for the settings file: a list is read only from what is, after following
// links, a regular file of at most kMaxChannelListBytes, and written only to a regular file or
// to a path where nothing is yet. Anything else (a FIFO, a device, a socket, a folder) is left
// untouched: nothing is read or written, and one line naming the file says why. A written list
// replaces the old file only once it is wholly on disk (QSaveFile), so a failed write leaves
// the old list as it was.
//
// Threads: every function here that touches the disk may block (a slow or hung medium), so it
// runs on a worker thread, never on the window's. They share nothing, so any number of threads
// may call them at once, as long as two do not write the same file.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "channels/channel.h"
#include "channels/channel_list_text.h"

namespace velmora {

// The folder of the user's lists: $XDG_DATA_HOME/<program>/channels (by default
// ~/.local/share/<program>/channels), where <program> is the program file's base name,
// "velmora" when that is empty. Only says where; makes nothing. Any thread.
QString ChannelListFolder(const QString& programFileName);

// Makes ChannelListFolder(programFileName) and the folders above it where missing. Returns
// nothing when the folder is there; otherwise the one line saying why it could not be made
// ("velmora: the channel list folder F cannot be made: ..."). Worker thread.
std::optional<QString> MakeChannelListFolder(const QString& programFileName);

// Reads the list at `path` and names it by that path in the messages (see ChannelListReading).
// Opens the file without waiting (so a FIFO put there after the check cannot hang the caller)
// and checks what it opened before reading. Worker thread.
ChannelListReading ReadChannelList(const QString& path);

// Writes `channels` as the whole new content of `path` in `format` (Own or Chirp). Refused,
// with nothing touched, when `path` is something other than a regular file or absent, when
// there are more than kMaxChannels channels, or when the text would be larger than a list file
// may be: the list could not be read back. Returns nothing on success; otherwise the one line
// saying why ("velmora: channel list F not saved: ..."). Worker thread.
std::optional<QString> WriteChannelList(const QString& path, const QList<Channel>& channels,
                                        ChannelListFormat format);

// The lists in `folder`: the paths of its regular files (links followed) named *.csv, sorted
// by name; empty when there is no such folder or it cannot be read. Worker thread.
QStringList ChannelListsIn(const QString& folder);

// A new list file at `path` holding `channels`, refused when anything (even a dangling link)
// stands there already; otherwise as WriteChannelList. Worker thread.
std::optional<QString> CreateChannelList(const QString& path, const QList<Channel>& channels);

// Gives the list at `from` the path `to`, never over anything that stands at `to`: nothing,
// or the one line why not ("velmora: channel list F not renamed: ..."). Worker thread.
std::optional<QString> RenameChannelList(const QString& from, const QString& to);

// Removes the list at `path`: a regular file, or a link (the link goes, not what it leads to);
// anything else is left. Nothing, or the one line why not. Worker thread.
std::optional<QString> RemoveChannelList(const QString& path);

}  // namespace velmora
