// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Channels written as short texts, so a table states a whole list in one cell and a failed
// comparison shows which channel differs.

#include <QList>
#include <QStringList>

#include "channels/channel.h"

namespace velmora::test {

// "433000 'Gate' [Work]", with " off" after the kHz for a disabled channel and " priority"
// at the end for one marked priority.
inline QString Describe(const Channel& channel) {
  return QStringLiteral("%1%2 '%3' [%4]%5")
      .arg(QString::number(channel.frequencyKHz), channel.enabled ? QString() : QStringLiteral(" off"),
           channel.name, channel.group, channel.priority ? QStringLiteral(" priority") : QString());
}

inline QStringList Describe(const QList<Channel>& channels) {
  QStringList described;
  for (const Channel& channel : channels) described.append(Describe(channel));
  return described;
}

}  // namespace velmora::test
