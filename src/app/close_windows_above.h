// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Ending the search window from outside (a logout, `kill`) while something is open above it: a
// menu or another popup, the About box or any other modal window. Each of those runs an event
// loop of its own nested in the window's, and the window's loop cannot return before they do,
// so they are closed first.

class QWidget;

namespace velmora {

// Closes every open popup, top one first, then every modal window other than `window`, top one
// first (a dialog is rejected, so it ends the way Esc ends it). A window that refuses to close
// is hidden. On return no popup is open and `window` is the only modal window left, if it is
// modal. Window's thread only.
void CloseWindowsAbove(const QWidget& window);

}  // namespace velmora
