// SPDX-License-Identifier: GPL-3.0-or-later
// One measured block through the search: the step decision, the tuning call and the displays.
// First with a tuner and a view that only keep what they are given; then the whole step of the
// program, the window's OnProcess with the real receiver tuner and a fake dongle that the real
// hidapi talks to (run under umockdev-wrapper for that one: `umockdev-wrapper bench/bench_search`).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fake_dongles.h"
#include "fake_sound_input.h"
#include "search/search_controller.h"
#include "search/search_view.h"
#include "session/receiver_tuner.h"
#include "settings/settings_store.h"
#include "window/velmora_dialog.h"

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

// A quiet block during an upward search in the real window: level bar, one step, one tuning of
// a present dongle through hidapi (discover, open, write, read the reply, close), both displays.
// The window records from the tests' fake sound input, which plays one quiet block per step.
void BM_DialogOnProcess_quietBlockTunesPresentDongle(benchmark::State& state) {
  if (!velmora::fake::FakeDongles::UnderUmockdev()) {
    state.SkipWithError("needs umockdev-wrapper");
    return;
  }
  velmora::fake::FakeDongles dongles({velmora::fake::Dongle()});
  QTemporaryDir folder;
  velmora::SettingsStore settings(
      velmora::SettingsStore::IniFile{folder.filePath(QStringLiteral("velmora.conf"))});
  velmora::ReceiverTuner tuner;
  velmora::test::FakeSoundInput input;
  velmora::CVelmoraDlg dialog(tuner, input.Factory(), settings);
  dialog.show();  // opens the window's capture of the fake input
  QCoreApplication::processEvents();
  // A wide range, so that every step shows a new number.
  const auto field = [&dialog](const char* name, const char* text) {
    dialog.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString::fromLatin1(text));
  };
  field("IDC_FREQ_START", "100000");
  field("IDC_FREQ_END", "900000");
  field("IDC_FREQ_STEP", "1");
  field("IDC_FREQ_CURRENT", "100000");
  dialog.OnSearchUp();
  dongles.ClearReports(0);
  for (auto _ : state) {
    input.PlayBlock(0);
    dialog.OnProcess();
    // The step counts once the receiver worker has reported the tuning back.
    while (tuner.ExchangeInFlight()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  state.counters["reports per step"] = benchmark::Counter(
      static_cast<double>(dongles.ReportCount(0)) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_DialogOnProcess_quietBlockTunesPresentDongle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
