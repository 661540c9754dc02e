// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The two windows' templates: every control with its identifier, kind, text and rectangle in
// dialog units, in tab order. The windows are built from these tables and nothing else.

#include <array>
#include <span>

#include "window/dialog_units.h"
#include "window/resource_ids.h"

namespace velmora {

enum class ControlKind {
  StaticText,   // a plain text; never takes the focus
  SunkenText,   // a plain text in a sunken frame (the status line)
  PushButton,   // a tab stop
  Edit,         // a one-line text field with a border; a tab stop; scrolls horizontally
  LevelBar,     // a vertical bar with a border; never takes the focus
};

struct ControlTemplate {
  int id;              // IDC_..., or IDC_STATIC for texts nobody addresses
  const char* name;    // the identifier's name, used as the widget's objectName()
  ControlKind kind;
  const char* text;    // UTF-8; shown exactly, no mnemonics
  DluRect rect;
  bool hidden = false;
};

// The search window: 322 x 96 dialog units of client area.
inline constexpr int kSearchDialogWidthDlu = 322;
inline constexpr int kSearchDialogHeightDlu = 96;

inline constexpr std::array<ControlTemplate, 22> kSearchDialogControls{{
    {IDC_STATUS, "IDC_STATUS", ControlKind::SunkenText, "Ready", {7, 79, 269, 10}},
    {IDC_PROCESS, "IDC_PROCESS", ControlKind::PushButton, "OnProcess", {243, 7, 50, 14}, true},
    {IDC_LEVEL, "IDC_LEVEL", ControlKind::LevelBar, "", {301, 17, 14, 56}},
    {IDC_STATIC, "IDC_STATIC", ControlKind::StaticText, "Lev", {302, 7, 13, 8}},
    {IDC_FREQ_DISPLAY, "IDC_FREQ_DISPLAY", ControlKind::StaticText, "000000", {7, 7, 124, 14}},
    {IDC_STATIC, "IDC_STATIC", ControlKind::StaticText, "Frequency search", {7, 26, 72, 8}},
    {IDC_FREQ_START, "IDC_FREQ_START", ControlKind::Edit, "", {29, 39, 47, 14}},
    {IDC_STATIC, "IDC_STATIC", ControlKind::StaticText, "Start:", {7, 41, 20, 8}},
    {IDC_FREQ_END, "IDC_FREQ_END", ControlKind::Edit, "", {188, 39, 47, 14}},
    {IDC_STATIC, "IDC_STATIC", ControlKind::StaticText, "End:", {169, 42, 16, 8}},
    {IDC_FREQ_STEP, "IDC_FREQ_STEP", ControlKind::Edit, "", {261, 39, 32, 14}},
    {IDC_STATIC, "IDC_STATIC", ControlKind::StaticText, "Step:", {240, 42, 18, 8}},
    {IDC_STATIC, "IDC_STATIC", ControlKind::StaticText, "(all values in KHz)", {96, 26, 72, 8}},
    {IDC_STOP, "IDC_STOP", ControlKind::PushButton, "Stop", {78, 59, 69, 14}},
    {IDC_SEARCH_UP, "IDC_SEARCH_UP", ControlKind::PushButton, ">>", {148, 59, 69, 14}},
    {IDC_SEARCH_DOWN, "IDC_SEARCH_DOWN", ControlKind::PushButton, "<<", {7, 59, 69, 14}},
    {IDC_TUNE_UP, "IDC_TUNE_UP", ControlKind::PushButton, ">", {275, 59, 18, 14}},
    {IDC_TUNE_DOWN, "IDC_TUNE_DOWN", ControlKind::PushButton, "<", {257, 59, 18, 14}},
    {IDC_STATIC, "IDC_STATIC", ControlKind::StaticText, "Tune", {236, 62, 16, 8}},
    {IDC_FREQ_CURRENT, "IDC_FREQ_CURRENT", ControlKind::Edit, "", {115, 39, 47, 14}},
    {IDC_STATIC, "IDC_STATIC", ControlKind::StaticText, "Current:", {84, 42, 28, 8}},
    {IDC_ABOUT, "IDC_ABOUT", ControlKind::PushButton, "About", {280, 78, 35, 11}},
}};

// The About box: 261 x 60 dialog units of client area, three texts and no buttons. The third
// text gets the web address appended.
inline constexpr int kAboutDialogWidthDlu = 261;
inline constexpr int kAboutDialogHeightDlu = 60;

inline constexpr int kAboutCreditLine = 1;
inline constexpr int kAboutWebLine = 2;

inline constexpr std::array<ControlTemplate, 3> kAboutDialogControls{{
    {IDC_STATIC, "IDC_ABOUT_VERSION", ControlKind::StaticText, "Velmora, Version 1.0", {7, 7, 114, 8}},
    {IDC_STATIC, "IDC_ABOUT_CREDIT", ControlKind::StaticText, "", {7, 18, 164, 8}},
    {IDC_STATIC, "IDC_ABOUT_WEB", ControlKind::StaticText, "Check new versions at ", {7, 29, 247, 19}},
}};

// The search window's caption: the program's name and version, followed by the author credit.
inline constexpr char kSearchDialogCaptionStart[] = "Velmora v1.0";
inline constexpr char kAboutDialogCaption[] = "About Velmora";
inline constexpr char kAboutMenuText[] = "&About Velmora...";  // string IDS_ABOUTBOX

// The context menu's search items, above the About item.
inline constexpr char kSkipFrequencyMenuText[] = "&Skip this frequency";
inline constexpr char kClearSkippedMenuText[] = "Clear s&kipped frequencies";
inline constexpr char kSearchOptionsMenuText[] = "Search &options...";
inline constexpr char kSearchHitsMenuText[] = "Search &hits...";
inline constexpr char kChannelListsMenuText[] = "&Channel lists...";
inline constexpr char kListenMenuText[] = "&Listen";

}  // namespace velmora
