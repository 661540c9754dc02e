// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The application icon, in the three sizes the program ships (16, 32 and 48 pixels).

#include <QIcon>

namespace velmora {

QIcon AppIcon();

}  // namespace velmora
