// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small folders that fill up or refuse writes, for tests of what the program does with a full
// or read-only disk.

#include <QString>
#include <cstddef>

namespace velmora::test {

// A tmpfs of `bytes` at `folder`, read-only if asked, in a mount namespace of this thread
// (and the threads it starts later) only, so nothing outside the test sees it and it goes away with the process. False when the
// system does not let this test mount (not root, or no namespaces); the test then skips.
bool MountSmallFolder(const QString& folder, std::size_t bytes, bool readOnly, QString& why);

}  // namespace velmora::test
