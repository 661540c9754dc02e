// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The windows' fonts.

#include <QFont>

namespace velmora {

// The font both windows are laid out in: 8 point "MS Shell Dlg" where that family is
// installed, else the platform's own dialog font at 8 points.
QFont DialogFont();

// The large frequency display's font: bold Arial (or the metric-compatible Liberation Sans)
// whose character cell (ascent plus descent) is kDisplayCellHeight pixels high.
inline constexpr int kDisplayCellHeight = 20;
QFont DisplayFont();

}  // namespace velmora
