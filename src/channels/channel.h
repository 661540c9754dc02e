// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One channel of a list: a frequency the user has named, and whether a search visits it.

#include <QString>
#include <cstdint>

namespace velmora {

struct Channel {
  std::int32_t frequencyKHz = 0;  // the frequency as the program tunes it, kHz
  QString name;                   // may be empty
  bool enabled = true;            // a disabled channel is never visited (locked out)
  QString group;                  // may be empty
  // The list's priority channel, looked in on while a search runs elsewhere. A list means at
  // most one; when a file marks more, every mark is kept (so saving loses none) and the first
  // marked channel is the one looked in on.
  bool priority = false;

  friend bool operator==(const Channel&, const Channel&) = default;
};

}  // namespace velmora
