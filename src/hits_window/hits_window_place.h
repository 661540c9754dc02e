// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the hits window opens: beside the search window, so that both can be seen at once.
// Plain geometry, no widgets; all rectangles are window frames in the desktop's pixels.

#include <QList>
#include <QRect>
#include <QSize>

namespace velmora {

// The hits window's frame for a search window whose frame is `owner`, on a screen whose free
// area (without panels) is `screen`, when the hits window would like the frame size `wanted`:
//   - on the right of the owner when it fits there, else on the left, top edges level;
//   - when neither side holds `wanted`'s width, the wider side if it holds `minimumWidth`, the
//     window made as wide as that side;
//   - over the owner, centred on it, only when neither side holds even that;
// always inside `screen`, made smaller when `wanted` is larger than the screen itself.
QRect PlaceBeside(const QRect& owner, const QRect& screen, const QSize& wanted, int minimumWidth);

// Whether a remembered frame can still be reached with the mouse: a strip along its top edge
// (where the title bar is) lies on one of `screens` for at least 100 pixels of its width (all
// of it when narrower) and the strip's full height. A screen that has gone since, or a smaller
// one, can leave it out of reach.
bool TitleBarOnAScreen(const QRect& frame, const QList<QRect>& screens);

// The height of the strip TitleBarOnAScreen looks at.
inline constexpr int kTitleStripPixels = 20;

}  // namespace velmora
