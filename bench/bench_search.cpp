// One measured block through the search: the step decision, the tuning call and the displays,
// with a tuner and a view that only keep what they are given.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "search/search_controller.h"
#include "search/search_view.h"

namespace {

class KeepingView : public velmora::SearchView {
 public:
  velmora::SearchFields ReadFields() override { return {u"433000", u"433200", u"1", u"433000"}; }
  void ShowLevel(std::int32_t level) override { benchmark::DoNotOptimize(m_level = level); }
  void ShowFrequency(std::int32_t frequencyKHz) override {
    benchmark::DoNotOptimize(m_frequency = frequencyKHz);
  }

 private:
  std::int32_t m_level = 0;
  std::int32_t m_frequency = 0;
};

class KeepingTuner : public velmora::FrequencyTuner {
 public:
  void Tune(std::int32_t frequencyKHz) override { benchmark::DoNotOptimize(m_tuned = frequencyKHz); }

 private:
  std::int32_t m_tuned = 0;
};

// A quiet block during an upward search: one step, one tuning, the frequency shown.
void BM_OnProcess_quietBlockSteps(benchmark::State& state) {
  KeepingView view;
  KeepingTuner tuner;
  velmora::SearchController search(view, tuner);
  search.OnSearchUp();
  for (auto _ : state) search.OnProcess(512);
}
BENCHMARK(BM_OnProcess_quietBlockSteps);

// A loud block: the level bar moves and the search holds.
void BM_OnProcess_loudBlockHolds(benchmark::State& state) {
  KeepingView view;
  KeepingTuner tuner;
  velmora::SearchController search(view, tuner);
  search.OnSearchUp();
  for (auto _ : state) search.OnProcess(20000);
}
BENCHMARK(BM_OnProcess_loudBlockHolds);

}  // namespace

BENCHMARK_MAIN();
