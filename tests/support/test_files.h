// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading and writing whole files and waiting for the file writer, for tests that set files up
// and look at what the program left in them.

#include <QByteArray>
#include <QString>
#include <functional>

namespace velmora {
class FileWriter;
}

namespace velmora::test {

// What the file at `path` holds, or "<unreadable>" when it cannot be opened, so that a missing
// file never passes for an empty one.
QByteArray ReadAll(const QString& path);

// Writes `bytes` to `path` anew, making its folder first if need be. False unless the file
// opened and took every byte.
bool WriteFile(const QString& path, const QByteArray& bytes);

// Waits (30 s at the most, against a hang) until `writer` has done everything posted so far,
// with `work` run on its thread last, then takes the replies it posted back, as the window's
// event loop would. False when the writer refused the job or did not get to it in time.
bool Drain(FileWriter& writer, std::function<void()> work = {});

}  // namespace velmora::test
