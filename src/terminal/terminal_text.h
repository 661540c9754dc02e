// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text from outside the program (file names, device names) as it may be printed on a
// terminal: whatever it carries must not act on the terminal (set its title, move the cursor,
// start a line that looks like the program's own).

#include <string>
#include <string_view>

namespace velmora {

// `text` (UTF-8, from outside the program) made safe to print on a terminal: control
// characters (C0, DEL and C1, U+009B included) become "\xHH" (C0, DEL) or "\u00HH" (C1), each
// byte that is not part of valid UTF-8 becomes "\xHH", and a backslash becomes "\\"; everything
// else is kept as it is.
std::string TerminalSafeText(std::string_view text);

}  // namespace velmora
