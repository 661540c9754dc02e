// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the settings file keeps for the hits window, in a section of its own:
//   [HitsWindow]  X=1210  Y=340  Width=560  Height=480  ExportFolder=/home/me/Documents
// X and Y are the window frame's position and Width and Height the window's size, as the
// window was last put by the user; nothing is written while it stays where it opens by itself.
// ExportFolder is where Export... last wrote. Every value is plain text a user can edit; a
// place with any of its four numbers missing or not a plain decimal in its range is no place.
//
// And whether the hits of every run are kept, in "Options" beside the search options:
//   [Options]  KeepHits=1
// "1" keeps them, anything else (or nothing) does not. Other keys of both sections are kept.

#include <QRect>
#include <QString>
#include <optional>

namespace velmora {

class SettingsStore;

inline constexpr char kHitsWindowSection[] = "HitsWindow";

struct HitsWindowSettings {
  std::optional<QRect> geometry;  // frame position and window size
  QString exportFolder;           // empty: none yet
};

// What the store holds (nothing when its file fails the store's checks; the store says why).
HitsWindowSettings ReadHitsWindowSettings(SettingsStore& store);
// Writes the place (when there is one) and the export folder (when not empty), and flushes
// them; false when the store could not (it has said why).
bool WriteHitsWindowSettings(SettingsStore& store, const HitsWindowSettings& settings);

bool ReadKeepHits(SettingsStore& store);
bool WriteKeepHits(SettingsStore& store, bool keep);

}  // namespace velmora
