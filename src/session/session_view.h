// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a search session needs of its window, beyond the search's own view: the status line's
// parts, the end of a delay measurement and the search's progress. Called on the window's
// thread only, never after the session has ended.

#include <QString>

#include "search/delay_measurement.h"
#include "search/hold_listener.h"
#include "search/search_view.h"
#include "session/status_trouble.h"

namespace velmora {

class SessionView : public SearchView, public DelayMeasureListener {
 public:
  // "Sound input: default", "Sound device: <name>" or "Sound device: input N not found";
  // `inputNotFound` for the last.
  virtual void ShowSoundInput(const QString& text, bool inputNotFound) = 0;
  virtual void ShowSoundTrouble(SoundTrouble trouble) = 0;
  virtual void ShowReceiverTrouble(StatusTrouble trouble) = 0;
  // Whether the hits file can be written (true without one).
  virtual void ShowHitsFileWritable(bool writable) = 0;
  // What the search made of the block it judged last: searching, holding, in hang time, ...
  // Once per judged block (a block handled while a tuning is on its way is not judged).
  virtual void ShowSearchProgress(const SearchProgress& progress) { static_cast<void>(progress); }
};

}  // namespace velmora
