// SPDX-License-Identifier: GPL-3.0-or-later
// Channel lists at the size users keep: reading a 1,000-channel list from a real file (the
// work a worker does when a list is chosen), and what one search step over it costs (the next
// enabled channel and the name of the frequency tuned), which happens once per block.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "channels/channel_list_file.h"
#include "channels/channel_sequence.h"
#include "search/search_controller.h"

namespace {

constexpr int kChannels = 1000;

// Every seventh channel locked out, names of a usual length, four groups.
QList<velmora::Channel> SampleList() {
  QList<velmora::Channel> channels;
  for (int i = 0; i < kChannels; ++i) {
    channels.append(velmora::Channel{430000 + 25 * i, QStringLiteral("Channel %1, site %2").arg(i).arg(i % 13),
                                     i % 7 != 0, QStringLiteral("Group %1").arg(i % 4)});
  }
  return channels;
}

void BM_ReadList1000(benchmark::State& state) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("list.csv"));
  if (velmora::WriteChannelList(path, SampleList(), velmora::ChannelListFormat::Own)) {
    state.SkipWithError("the list could not be written");
    return;
  }
  for (auto _ : state) {
    const velmora::ChannelListReading reading = velmora::ReadChannelList(path);
    benchmark::DoNotOptimize(reading.channels.size());
  }
  state.counters["bytes"] = static_cast<double>(QFile(path).size());
}
BENCHMARK(BM_ReadList1000)->Unit(benchmark::kMicrosecond);

void BM_SequenceFromList1000(benchmark::State& state) {
  const QList<velmora::Channel> channels = SampleList();
  for (auto _ : state) {
    velmora::ChannelSequence sequence(channels);
    benchmark::DoNotOptimize(sequence.Count());
  }
}
BENCHMARK(BM_SequenceFromList1000)->Unit(benchmark::kMicrosecond);

// One quiet block's step: the next enabled channel after the current one, and its name.
void BM_StepAndNameOverList1000(benchmark::State& state) {
  const velmora::ChannelSequence sequence(SampleList());
  qsizetype at = -1;
  for (auto _ : state) {
    at = *sequence.After(at);
    benchmark::DoNotOptimize(sequence.NameOf(sequence.At(at).frequencyKHz));
  }
}
BENCHMARK(BM_StepAndNameOverList1000);

struct CountingView : velmora::SearchView, velmora::FrequencyTuner {
  std::int64_t tunings = 0;
  velmora::SearchFields ReadFields() override { return {u"0", u"0", u"0", u"430000"}; }
  void ShowLevel(std::int32_t) override {}
  void ShowFrequency(std::int32_t) override {}
  void Tune(std::int32_t) override { ++tunings; }
};

// The search itself going through the list, one quiet block an iteration, with ten skipped
// channels and the names looked up as the window does for the status line: the time a block
// costs, and how many tunings each block made (must be exactly 1).
void BM_ListSearchQuietBlocks1000(benchmark::State& state) {
  const QList<velmora::Channel> channels = SampleList();
  const velmora::ChannelSequence names(channels);
  std::vector<velmora::ListedChannel> listed;
  for (const velmora::Channel& channel : channels) listed.push_back({channel.frequencyKHz, channel.enabled});
  CountingView view;
  velmora::SearchController search(view, view);
  velmora::SearchOptions options;
  for (int i = 0; i < 10; ++i) options.skippedFrequencies.push_back(430000 + 25 * (1 + 97 * i));
  search.SetOptions(options);
  search.SetChannelList(velmora::ChannelWalk(listed));
  search.OnSearchUp();
  view.tunings = 0;
  std::uint64_t block = 0;
  for (auto _ : state) {
    search.OnProcess(velmora::SearchBlock{block++, 300, 0, {}});
    benchmark::DoNotOptimize(names.NameOf(search.Current()));
  }
  state.counters["tunings_per_block"] = static_cast<double>(view.tunings) / static_cast<double>(block);
  state.counters["blocks"] = static_cast<double>(block);
}
BENCHMARK(BM_ListSearchQuietBlocks1000);

}  // namespace

BENCHMARK_MAIN();
