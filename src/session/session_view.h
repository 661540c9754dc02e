// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a search session needs of its window, beyond the search's own view: the status line's
// parts and the end of a delay measurement. Called on the window's thread only, never after
// the session has ended.

#include <QString>

#include "search/search_controller.h"
#include "search/search_view.h"
#include "session/status_trouble.h"

namespace velmora {

class SessionView : public SearchView, public SearchController::DelayMeasureListener {
 public:
  // "Sound input: default", "Sound device: <name>" or "Sound device: input N not found";
  // `inputNotFound` for the last.
  virtual void ShowSoundInput(const QString& text, bool inputNotFound) = 0;
  virtual void ShowSoundTrouble(SoundTrouble trouble) = 0;
  virtual void ShowReceiverTrouble(StatusTrouble trouble) = 0;
  // Whether the hits file can be written (true without one).
  virtual void ShowHitsFileWritable(bool writable) = 0;
};

}  // namespace velmora
