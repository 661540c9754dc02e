// SPDX-License-Identifier: GPL-3.0-or-later
#include "hits_window/hits_window_place.h"

#include <algorithm>

namespace velmora {
namespace {

// `start` moved just enough for `length` to fit between `low` and `low + room`.
int Clamp(int start, int length, int low, int room) {
  // The lower bound is applied last, so it wins when `length` is more than `room`. A start of 1700
  // with length 600 in 0 to 1920 becomes 1320.
  return std::max(low, std::min(start, low + room - length));
}

}  // namespace

QRect PlaceBeside(const QRect& owner, const QRect& screen, const QSize& wanted, int minimumWidth) {
  const int height = std::min(wanted.height(), screen.height());
  int width = std::min(wanted.width(), screen.width());
  // Either room is negative when the owner reaches past that edge of the screen; asking below for
  // at least 1 pixel keeps such a side from giving an empty width.
  const int roomRight = screen.x() + screen.width() - (owner.x() + owner.width());
  const int roomLeft = owner.x() - screen.x();

  int x = 0;
  if (roomRight >= width) {
    x = owner.x() + owner.width();
  } else if (roomLeft >= width) {
    x = owner.x() - width;
  } else if (std::max(roomRight, roomLeft) >= std::max(minimumWidth, 1)) {
    // Narrower beside it rather than over it: the search window stays in sight.
    if (roomRight >= roomLeft) {
      width = roomRight;
      x = owner.x() + owner.width();
    } else {
      width = roomLeft;
      x = screen.x();
    }
  } else {
    x = Clamp(owner.x() + (owner.width() - width) / 2, width, screen.x(), screen.width());
  }
  const int y = Clamp(owner.y(), height, screen.y(), screen.height());
  return QRect(x, y, width, height);
}

bool TitleBarOnAScreen(const QRect& frame, const QList<QRect>& screens) {
  // Without this an empty frame would pass on any screen, as 0 pixels shown would meet a need of
  // 0.
  if (frame.isEmpty()) return false;
  const QRect strip(frame.x(), frame.y(), frame.width(), std::min(kTitleStripPixels, frame.height()));
  const int needed = std::min(frame.width(), 100);
  // Each screen is judged by itself: a frame 160 wide with 80 pixels on each of two screens fails,
  // as neither shows 100.
  return std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
    const QRect shown = strip.intersected(screen);
    return shown.width() >= needed && shown.height() == strip.height();
  });
}

}  // namespace velmora
