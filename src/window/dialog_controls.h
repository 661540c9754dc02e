// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Builds a window's controls from its template: one widget per row, named after its
// identifier, placed at its rectangle converted to pixels, and chained in the table's tab order
// (buttons and edits take the focus, texts and the level bar never do).

#include <span>
#include <vector>

#include "window/dialog_template.h"
#include "window/dialog_units.h"

class QWidget;

namespace velmora {

// Creates the controls as children of `window`, in table order, and returns them in that order.
// `window` keeps ownership.
std::vector<QWidget*> BuildControls(QWidget& window, std::span<const ControlTemplate> controls,
                                    const DialogUnitConverter& units);

}  // namespace velmora
