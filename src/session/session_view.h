// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a search session needs of its window, beyond the search's own view: the status line's
// parts, the end of a delay measurement and the search's progress. Called on the window's
// thread only, never after the session has ended.

#include <QString>

#include "search/delay_measurement.h"
#include "search/hold_listener.h"
#include "search/search_mode.h"
#include "search/search_view.h"
#include "session/status_trouble.h"

namespace velmora {

// What the window's cues show of the search: its activity block by block (SearchProgress)
// boiled down to what a user needs to see, and what the commands leave between blocks.
enum class SearchPhase {
  Stopped,   // no search runs
  Stepping,  // a search runs and moves on at each quiet block
  Holding,   // it stays on a frequency: loud, or waiting for its own audio, or measuring there
  HangTime,  // the level has dropped, but it stays for the hang time before stepping on
};

struct SearchState {
  SearchMode mode = SearchMode::Stopped;
  SearchPhase phase = SearchPhase::Stopped;
  bool operator==(const SearchState&) const = default;
};

class SessionView : public SearchView, public DelayMeasureListener {
 public:
  // "Sound input: default", "Sound device: <name>" or "Sound device: input N not found";
  // `inputNotFound` for the last.
  virtual void ShowSoundInput(const QString& text, bool inputNotFound) = 0;
  virtual void ShowSoundTrouble(SoundTrouble trouble) = 0;
  virtual void ShowReceiverTrouble(StatusTrouble trouble) = 0;
  // Whether the hits file can be written (true without one).
  virtual void ShowHitsFileWritable(bool writable) = 0;
  // Whether the kept hits can be written (true while they are not kept).
  virtual void ShowKeptHitsWritable(bool writable) { static_cast<void>(writable); }
  // Whether the recordings' folder could be written the last time a hit was recorded (true
  // while nothing is recorded).
  virtual void ShowRecordingsWritable(bool writable) { static_cast<void>(writable); }
  // What the search made of the block it judged last: searching, holding, in hang time, ...
  // Once per judged block (a block handled while a tuning is on its way is not judged).
  virtual void ShowSearchProgress(const SearchProgress& progress) { static_cast<void>(progress); }
  // The search's state changed (told only on a change, first at the start: stopped).
  virtual void ShowSearchState(const SearchState& state) = 0;
  // The channel list was chosen, read or refused (SearchSession::ChannelList()); the names of
  // frequencies may have changed with it.
  virtual void ShowChannelList() {}
  // Listening through the computer cannot play (ListenLoop, CannotListen), or can again
  // (None). Told on a change only.
  virtual void ShowListenTrouble(StatusTrouble trouble) { static_cast<void>(trouble); }
};

}  // namespace velmora
