// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The numeric identifiers of the windows, controls, strings and commands. Each control's
// objectName() is its identifier's name ("IDC_STATUS"), so tests and tools can find it.

namespace velmora {

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;        // "&About Velmora..."
inline constexpr int IDD_VELMORA_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;       // the application icon
inline constexpr int IDM_ABOUTBOX = 0x0010;     // the menu command that opens the About box

inline constexpr int IDC_STATIC = -1;           // texts nobody addresses
inline constexpr int IDC_SEARCH_UP = 1000;
inline constexpr int IDC_STATUS = 1001;
inline constexpr int IDC_PROCESS = 1002;        // carries the level notification
inline constexpr int IDC_LEVEL = 1003;
inline constexpr int IDC_FREQ_DISPLAY = 1004;
inline constexpr int IDC_FREQ_START = 1005;
inline constexpr int IDC_FREQ_END = 1006;
inline constexpr int IDC_FREQ_STEP = 1007;
inline constexpr int IDC_STOP = 1008;
inline constexpr int IDC_FREQ_CURRENT = 1009;
inline constexpr int IDC_SEARCH_DOWN = 1010;
inline constexpr int IDC_TUNE_UP = 1011;
inline constexpr int IDC_TUNE_DOWN = 1012;
inline constexpr int IDC_ABOUT = 1013;

}  // namespace velmora
