// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What a screen reader hears of the search window. The template's texts alone say little
// (">>", "<", four empty fields, a bar), so every control gets a spoken name, the four fields
// get their labels as buddies and the five search buttons get tooltips. The status line and the
// large display have none of their own: the status line's accessible name is its visible text,
// the display's the frequency it last told (window/display_announcer.h). The hidden level-notification control is left out of the
// window's accessible tree, so a screen reader never walks onto it.
//
// Nothing here changes what the window shows, where, or in which tab order.

#include <array>

class QWidget;

namespace velmora {

struct SpokenControl {
  const char* name;        // the control's objectName() (its identifier's name)
  const char* spokenName;  // its accessible name
  const char* label;       // the text of its label in the template, or nullptr
  const char* toolTip;     // or nullptr
};

inline constexpr std::array<SpokenControl, 11> kSearchWindowSpokenControls{{
    {"IDC_SEARCH_DOWN", "Search down", nullptr,
     "Search downward from the current frequency, holding on every active channel"},
    {"IDC_SEARCH_UP", "Search up", nullptr,
     "Search upward from the current frequency, holding on every active channel"},
    {"IDC_STOP", "Stop", nullptr, "Stop the search on the current frequency"},
    {"IDC_TUNE_DOWN", "Tune one step down", nullptr, "Tune one step down"},
    {"IDC_TUNE_UP", "Tune one step up", nullptr, "Tune one step up"},
    {"IDC_FREQ_START", "Start frequency (kHz)", "Start:", nullptr},
    {"IDC_FREQ_END", "End frequency (kHz)", "End:", nullptr},
    {"IDC_FREQ_STEP", "Step (kHz)", "Step:", nullptr},
    {"IDC_FREQ_CURRENT", "Current frequency (kHz)", "Current:", nullptr},
    {"IDC_LEVEL", "Level", "Lev", nullptr},
    {"IDC_ABOUT", "About", nullptr, nullptr},
}};

// Gives the controls of `window` (built from the search window's template) their spoken names,
// label buddies and tooltips. A control missing from `window` is skipped.
void MakeControlsSpeak(QWidget& window);

// Makes every search window (CVelmoraDlg) answer the accessibility queries with an interface
// that lists its children without the controls its template hides, and its large display with
// one that carries the search's state (DisplayAnnouncer). Installed once per process;
// later calls do nothing. Call it before the first window is asked for its interface.
void InstallSearchWindowAccessibility();

}  // namespace velmora
