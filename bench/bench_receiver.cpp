// SPDX-License-Identifier: GPL-3.0-or-later
// One tuning of the receiver: with no dongle, and with a fake dongle that answers (run under
// umockdev-wrapper for those: `umockdev-wrapper bench/bench_receiver`).
#include <benchmark/benchmark.h>

#include <memory>

#include "fake_dongles.h"
#include "receiver/hidapi_transport.h"
#include "receiver/receiver.h"

namespace {

using velmora::fake::Decoy;
using velmora::fake::Dongle;
using velmora::fake::FakeDongles;
using velmora::fake::FakeHidDevice;

// A testbed with `devices`, or nothing when the preload is missing (then the real system is
// measured, which on a machine without HID devices is the same as an empty testbed).
std::unique_ptr<FakeDongles> Testbed(std::vector<FakeHidDevice> devices) {
  if (!FakeDongles::UnderUmockdev()) return nullptr;
  return std::make_unique<FakeDongles>(std::move(devices));
}

void BM_TuneReceiver_NoDongle(benchmark::State& state) {
  const auto testbed = Testbed({});
  for (auto _ : state) velmora::TuneReceiver(433000);
}
BENCHMARK(BM_TuneReceiver_NoDongle)->Unit(benchmark::kMicrosecond);

void BM_TuneReceiver_AnsweringDongle(benchmark::State& state) {
  const auto testbed = Testbed({Dongle()});
  if (!testbed) {
    state.SkipWithError("needs umockdev-wrapper");
    return;
  }
  for (auto _ : state) velmora::TuneReceiver(433000);
  state.counters["reports"] = static_cast<double>(testbed->ReportCount(0));
}
BENCHMARK(BM_TuneReceiver_AnsweringDongle)->Unit(benchmark::kMicrosecond);

// The program's transport lets hidapi pick the dongle's ids; the other one lists every HID
// device and leaves the choice to the hardware-ID match. Four other HID devices are present.
void BM_TuneReceiver_DongleAmongFourOthers(benchmark::State& state) {
  const bool filtered = state.range(0) != 0;
  const auto testbed = Testbed({Decoy(0x046D, 0xC52B), Decoy(0x046D, 0xC077), Decoy(0x1A2C, 0x0E24),
                                Decoy(0x0B05, 0x1866), Dongle()});
  if (!testbed) {
    state.SkipWithError("needs umockdev-wrapper");
    return;
  }
  velmora::HidapiTransport transport(filtered ? 0x04D8 : 0, filtered ? 0xFB56 : 0);
  for (auto _ : state) velmora::TuneReceiver(transport, 433000);
  state.SetLabel(filtered ? "hidapi filters by ids" : "all devices listed");
}
BENCHMARK(BM_TuneReceiver_DongleAmongFourOthers)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
