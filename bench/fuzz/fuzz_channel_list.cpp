// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a channel list with any contents: never a crash or a hang, never more channels than
// a list holds, and a list that was taken reads back as the same channels once written in the
// own format (the form every other format is saved in).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "channels/channel_list_text.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const velmora::ChannelListReading reading = velmora::ParseChannelList(text, QStringLiteral("fuzz.csv"));
  if (reading.channels.size() > velmora::kMaxChannels) Fail("more channels than a list holds");
  if (!reading.taken) {
    if (!reading.channels.isEmpty() || reading.messages.size() != 1) Fail("a list not taken must say why once");
    return 0;
  }
  const QByteArray own = velmora::ChannelListText(reading.channels, velmora::ChannelListFormat::Own);
  const velmora::ChannelListReading again = velmora::ParseChannelList(own, QStringLiteral("fuzz.csv"));
  if (!again.taken || again.format != velmora::ChannelListFormat::Own) Fail("the own format was not taken back");
  if (again.channels != reading.channels) Fail("the channels changed on the way through the own format");
  return 0;
}
