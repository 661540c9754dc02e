// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The order a search visits a list's channels in, and the names of the list's frequencies.
//
// Positions are indexes into the list as given (0 .. Count()-1). Only enabled channels are
// ever visited; when none is, every visit is "none" (std::nullopt), so the search stays where
// it is and tunes nothing. Names are looked up over every channel, enabled or not: a locked-out
// channel is still the user's name for that frequency.
//
// No file, no lock and no allocation after construction: any thread may use one (the window's
// included), one thread at a time.

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "channels/channel.h"

namespace velmora {

class ChannelSequence {
 public:
  explicit ChannelSequence(QList<Channel> channels = {});

  qsizetype Count() const noexcept { return m_channels.size(); }
  const Channel& At(qsizetype position) const { return m_channels.at(position); }
  const QList<Channel>& Channels() const noexcept { return m_channels; }
  bool AnyEnabled() const noexcept { return !m_enabled.empty(); }

  // The first enabled channel after `position` in list order, past the end round to the
  // start; `position` itself comes back only when it is the one enabled channel. -1 (or any
  // position before the list) means from before the first channel.
  std::optional<qsizetype> After(qsizetype position) const;
  // The same backwards: the first enabled channel before `position`, past the start round to
  // the end. Count() (or any position past the list) means from after the last channel.
  std::optional<qsizetype> Before(qsizetype position) const;

  // Where a search that starts at `currentKHz` begins: the first channel on that kHz when it
  // is enabled; otherwise the next enabled one from there in the search's direction (the
  // first one of the list upwards, the last one downwards, when no channel is on that kHz).
  std::optional<qsizetype> StartAt(std::int32_t currentKHz, bool upwards) const;

  // The first channel of the list on `kHz`, enabled or not.
  std::optional<qsizetype> PositionOf(std::int32_t kHz) const;
  // Its name; empty when no channel is on `kHz` (or its name is empty).
  QString NameOf(std::int32_t kHz) const;
  // The list's priority channel: the first marked one, when it is enabled (a locked-out
  // channel is never visited, as a priority channel neither); nullopt otherwise.
  std::optional<qsizetype> Priority() const noexcept { return m_priority; }

 private:
  QList<Channel> m_channels;
  std::vector<qsizetype> m_enabled;            // positions of the enabled channels, ascending
  QHash<std::int32_t, qsizetype> m_firstOnKHz;  // kHz -> first position on it
  std::optional<qsizetype> m_priority;
};

}  // namespace velmora
