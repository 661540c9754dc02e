// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shift+F10 opens the context menu wherever the Menu key does, for keyboards without a Menu key:
// it hands the focused window the same keyboard context-menu request that the window system
// makes of the Menu key, so the focused control (or, when it has none, its window) opens the
// same menu at the same place.
//
// Installed once for the whole program (every window of it); later calls do nothing. Call on
// the window's thread, with the application made.

namespace velmora {

void InstallShiftF10ContextMenu();

}  // namespace velmora
