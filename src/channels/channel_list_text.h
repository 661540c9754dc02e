// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A channel list's text: what a list file's bytes mean, and the bytes a list is written as.
//
// The program's own list is CSV in UTF-8 with the header
//   frequency_khz,name,enabled,group
// and one channel a line in the user's order: a whole number of kHz, the name, 1 or 0 (empty
// means 1; true/false are read too), the group. A list with a priority channel has a fifth
// column, priority: 1 on the priority channel's line (empty or 0 on the others, true/false
// read too). A list that marks more than one line says each line after the first and keeps
// every mark: the first marked channel is the priority channel. Columns are found by their header names, so
// their order may change; a column this program does not know means nothing to it, but its
// fields are kept with each channel (Channel::otherFields) and written back; a line may
// leave out fields at its end (they take their defaults) but may not have more fields than the
// header. A field may be in double quotes (inner quotes doubled); a field that is not has its
// surrounding white space dropped. Lines end in LF or CR LF; a UTF-8 byte order mark at the
// start is passed over; empty lines are passed over.
//
// Other programs' lists are recognised by their first line that is not empty:
// - gqrx's bookmarks: '#' lines heading a tag table ("# Tag name ; color") and the bookmarks
//   ("# Frequency ; Name ; Modulation ; Bandwidth ; Tags"); fields separated by ';' and padded
//   with spaces; the frequency in Hz, rounded to the nearest kHz; the tags (comma-separated)
//   become the group. Lines of the tag table and other '#' lines are passed over.
// - CHIRP's CSV: a header starting "Location" that has a "Frequency" column (MHz, rounded to the
//   nearest kHz); "Name" gives the name, "Skip" = "S" makes the channel disabled.
// - A plain list of frequencies, one a line: a whole number is kHz; a number with the unit
//   "kHz" or "MHz" after it is in that unit; a first line that names a frequency column
//   ("Frequency (MHz)", "kHz", "freq") is a header, and when it says MHz the bare numbers are
//   MHz. A bare number with a fraction while bare numbers are kHz is a bad line.
// Anything else is not a channel list, and nothing of it is taken.
//
// A line that says nothing this program can use is a bad line: it is said (with its number,
// counted from 1 over every line of the file) and skipped, and the rest is kept. Two channels
// on the same kHz are both kept, and the later one is said. A list of more than kMaxChannels
// channels is not taken at all.
//
// Pure functions of their arguments: any thread may call them, and they never touch a file.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "channels/channel.h"

namespace velmora {

// The most channels one list holds.
inline constexpr qsizetype kMaxChannels = 10000;

// The largest list file that is read or written.
inline constexpr qint64 kMaxChannelListBytes = 1024 * 1024;

// The first line of the program's own list.
inline constexpr char kChannelListHeader[] = "frequency_khz,name,enabled,group";
// ... and of one with a priority channel.
inline constexpr char kChannelListPriorityHeader[] = "frequency_khz,name,enabled,group,priority";

// What a list's text was written by.
enum class ChannelListFormat { Own, Gqrx, Chirp, Plain };

// What came of reading a list.
struct ChannelListReading {
  // False: the list was not taken (not a list this program knows, too many channels, or the
  // file failed its checks); `channels` is empty and `messages` holds the one line saying why.
  bool taken = false;
  ChannelListFormat format = ChannelListFormat::Own;
  QList<Channel> channels;  // in the list's order
  // One line each, for the user, no line end: every bad line, every second channel on a kHz
  // and every priority mark after the first, in the file's order; or the one reason the list
  // was not taken.
  QStringList messages;
  // How many lines were bad and skipped: a list with any is not the whole file, so writing it
  // back would lose them.
  int skippedLines = 0;
};

// The channels in `text`, whatever format of the above it is in. `fileName` names the list in
// the messages ("velmora: FILE line 4: ...").
ChannelListReading ParseChannelList(const QByteArray& text, const QString& fileName);

// `channels` as the whole text of a list file in `format`: Own or Chirp (any other format
// gives the own one). The own format has the priority column only when a channel is marked
// priority, and then only that line has the field, so a list without one is written exactly
// as before the column existed. The channels' other fields follow, under their columns in the
// order they first come in, each line's fields ending at its last one that is not empty. Line
// breaks inside a name, group or other field are written as spaces; nothing else is changed,
// so reading the own format back gives the same channels. CHIRP's file keeps the frequency,
// the name and whether the channel is enabled ("Skip" = "S"), numbers the channels from 0 in
// "Location", and fills its radio settings for a plain FM channel; the group, the priority
// mark and the other fields are left out.
QByteArray ChannelListText(const QList<Channel>& channels, ChannelListFormat format);

}  // namespace velmora
