// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/app_icon.h"

#include <QString>

// The icons live in a static resource library; naming its initialiser keeps the linker from
// dropping it. It must be called outside any namespace.
static void InitIconResources() { Q_INIT_RESOURCE(velmora); }

namespace velmora {

QIcon AppIcon() {
  InitIconResources();
  QIcon icon;
  for (int size : {16, 32, 48})
    icon.addFile(QStringLiteral(":/velmora/icons/velmora-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace velmora
