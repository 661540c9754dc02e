// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One channel of a list: a frequency the user has named, and whether a search visits it.

#include <QList>
#include <QString>
#include <cstdint>

namespace velmora {

// A field of a list file's column that this program does not know (another program's, or the
// user's own), kept with its channel so that writing the list back keeps the column.
struct OtherField {
  QString column;  // the column's name in the file's header
  QString value;

  friend bool operator==(const OtherField&, const OtherField&) = default;
};

struct Channel {
  std::int32_t frequencyKHz = 0;  // the frequency as the program tunes it, kHz
  QString name;                   // may be empty
  bool enabled = true;            // a disabled channel is never visited (locked out)
  QString group;                  // may be empty
  // The list's priority channel, looked in on while a search runs elsewhere. A list means at
  // most one; when a file marks more, every mark is kept (so saving loses none) and the first
  // marked channel is the one looked in on.
  bool priority = false;
  // The line's fields under the columns this program does not know, in the file's order;
  // written back after the program's own columns. Empty for a channel made here.
  QList<OtherField> otherFields = {};

  friend bool operator==(const Channel&, const Channel&) = default;
};

}  // namespace velmora
