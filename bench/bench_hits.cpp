// SPDX-License-Identifier: GPL-3.0-or-later
// The hits: what a day of them costs. The memory the tracker holds for its full 100000 hits
// (heap bytes in use, from mallinfo2, before and after), the per-frequency summary over them,
// the hits window's table model following them, one hit appended to a real file, and a full
// kept file read back.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <malloc.h>
#include <memory>
#include <sstream>

#include "hits/hit_csv_file.h"
#include "hits/hit_tracker.h"
#include "hits/hits_file_target.h"
#include "hits/kept_hits.h"
#include "hits_window/hits_table_model.h"

namespace {

using velmora::Hold;
using velmora::HoldEnd;

// One hold on one of 200 frequencies, three blocks long.
void AddHold(velmora::HitTracker& tracker, std::uint64_t n) {
  const Hold hold{433000 + static_cast<std::int32_t>(n % 200), 4 * n, 4 * n + 2, 5000};
  tracker.OnHoldBegan(Hold{hold.frequencyKHz, hold.firstBlock, hold.firstBlock, hold.highestPeak});
  tracker.OnHoldEnded(hold, HoldEnd::SteppedOn);
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_TrackerFullOfHits_memory(benchmark::State& state) {
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    auto tracker = std::make_unique<velmora::HitTracker>();
    for (std::uint64_t n = 0; n < velmora::kMaxKeptHits + 1000; ++n) AddHold(*tracker, n);
    const std::size_t after = HeapInUse();
    state.counters["hits"] = static_cast<double>(tracker->Count());
    state.counters["heap_bytes"] = static_cast<double>(after - before);
    state.counters["bytes_per_hit"] = static_cast<double>(after - before) / static_cast<double>(tracker->Count());
    benchmark::DoNotOptimize(tracker);
  }
}
BENCHMARK(BM_TrackerFullOfHits_memory)->Iterations(1)->Unit(benchmark::kMillisecond);

// A hold begun and ended on a full tracker: the oldest hit goes, the new one comes.
void BM_HoldOnFullTracker(benchmark::State& state) {
  velmora::HitTracker tracker;
  std::uint64_t n = 0;
  for (; n < velmora::kMaxKeptHits; ++n) AddHold(tracker, n);
  for (auto _ : state) AddHold(tracker, n++);
}
BENCHMARK(BM_HoldOnFullTracker);

// The same with the hits window's table following the tracker, sorted newest first as the
// window sorts it (no view drawing it).
void BM_HoldOnFullTracker_withTableShown(benchmark::State& state) {
  velmora::HitTracker tracker;
  std::uint64_t n = 0;
  for (; n < velmora::kMaxKeptHits; ++n) AddHold(tracker, n);
  velmora::HitsTableModel model(tracker);
  QSortFilterProxyModel sorted;
  sorted.setSourceModel(&model);
  sorted.setSortRole(Qt::UserRole);
  sorted.setDynamicSortFilter(true);
  sorted.sort(velmora::HitsTableModel::kBegan, Qt::DescendingOrder);
  model.SetAttached(true);
  for (auto _ : state) AddHold(tracker, n++);
}
BENCHMARK(BM_HoldOnFullTracker_withTableShown);

void BM_SummaryOfFullTracker(benchmark::State& state) {
  velmora::HitTracker tracker;
  for (std::uint64_t n = 0; n < velmora::kMaxKeptHits; ++n) AddHold(tracker, n);
  for (auto _ : state) benchmark::DoNotOptimize(tracker.Summary());
}
BENCHMARK(BM_SummaryOfFullTracker)->Unit(benchmark::kMillisecond);

// Open, append, close: the cost of one finished hit with --hits, as the writer's thread pays it.
void BM_AppendOneHitToFile(benchmark::State& state) {
  QTemporaryDir folder;
  std::ostringstream messages;
  velmora::HitsFileTarget file(QFile::encodeName(folder.filePath(QStringLiteral("hits.csv"))).toStdString(), messages);
  velmora::Hit hit;
  hit.frequencyKHz = 433030;
  hit.peak = 12000;
  hit.blocks = 23;
  hit.channel = QStringLiteral("Gate opener");
  const std::vector<std::string> fields = velmora::HitCsvFields(hit);
  for (auto _ : state) benchmark::DoNotOptimize(file.Append(fields));
}
BENCHMARK(BM_AppendOneHitToFile)->Unit(benchmark::kMicrosecond);

// The next start with a full kept file: 100000 rows read back (and, with one more day of
// them, first cut to the newest), on the writer's thread while the window is already up.
void BM_ReadFullKeptHits(benchmark::State& state) {
  QTemporaryDir folder;
  const std::string path = QFile::encodeName(folder.filePath(QStringLiteral("hits.csv"))).toStdString();
  std::string text = "began,frequency_khz,peak,seconds,channel,recording,run\n";
  for (std::uint64_t n = 0; n < velmora::kMaxKeptHits; ++n) {
    text += "2026-12-18T20:15:03+01:00," + std::to_string(433000 + n % 200) +
            ",12000,2.3,Gate opener,2026-12-18T20:00:00+01:00\n";
  }
  for (auto _ : state) {
    state.PauseTiming();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
      state.SkipWithError("cannot write the kept file");
    file.close();
    state.ResumeTiming();
    const velmora::KeptHitsReading reading = velmora::ReadKeptHits(path, velmora::kMaxKeptHits);
    state.counters["hits"] = static_cast<double>(reading.hits.size());
  }
  state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadFullKeptHits)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
