// SPDX-License-Identifier: GPL-3.0-or-later
// Listening latency: from a sound recorded at the input to it coming out of the output it is
// listened on. The program's capture records the default input (velmora_in_a) and listens on
// velmora_b; two more recordings, of velmora_in_a and of velmora_in_b (remapped from
// velmora_b's monitor), time every tone burst's first loud sample on the monotonic clock as
// the capture times its blocks. A burst's latency is its time on velmora_b less its time on
// velmora_in_a. Then the process's CPU over the same time with listening off and on.
//
//   listen_latency SECONDS   (needs PULSE_SERVER and friends, and the bursts playing into
//                             velmora_a: bench/listen-latency.sh does both)
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_source.h"

namespace {

// Times the first loud sample after 100 ms without one, on the recording's own thread.
class OnsetSink final : public velmora::ChunkSink {
 public:
  void OnChunk(const void* data, std::size_t bytes, std::int64_t endNs) noexcept override {
    const auto* samples = static_cast<const std::int16_t*>(data);
    const std::size_t count = bytes / 2;
    for (std::size_t i = 0; i < count; ++i) {
      const int level = std::abs(int{samples[i]});
      if (level > 4000 && m_sinceLoud >= 4800 && endNs != 0) {
        const std::size_t n = m_count.load();
        if (n < m_onsets.size()) {
          m_onsets[n] = endNs - static_cast<std::int64_t>(count - i) * 1'000'000'000 / 48000;
          m_count.store(n + 1);
        }
      }
      m_sinceLoud = level > 4000 ? 0 : m_sinceLoud + 1;
    }
  }
  void OnHole(std::size_t, std::int64_t) noexcept override { m_sinceLoud = 0; }
  void OnRestart() noexcept override { m_sinceLoud = 0; }

  std::vector<std::int64_t> Onsets() const {
    return {m_onsets.begin(), m_onsets.begin() + static_cast<std::ptrdiff_t>(m_count.load())};
  }

 private:
  std::array<std::int64_t, 4096> m_onsets{};
  std::atomic<std::size_t> m_count{0};

  std::size_t m_sinceLoud = 0;  // samples since the last loud one
};

class NoReport final : public velmora::InputReport {
 public:
  void OnInputFound(const char*) noexcept override {}
  void OnInputMissing() noexcept override {}
};

void Ignore(void*, int) {}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  using namespace velmora;
  CaptureState capture;
  if (StartCapture(MakeCaptureFormat(), LevelNotifyTarget{&Ignore, nullptr}, capture, kDefaultInputDevice,
                   MakePulseCaptureSource()) != 1) {
    std::fprintf(stderr, "listen_latency: the capture did not start\n");
    return 1;
  }
  OnsetSink input;
  OnsetSink output;
  NoReport report;
  auto inputEar = MakePulseCaptureSource();
  auto outputEar = MakePulseCaptureSource();
  // Fragments of 5 ms: the onsets are timed to a few ms.
  inputEar->Start(MakeCaptureFormat(), 1200, 0, input, report);   // velmora_in_a
  outputEar->Start(MakeCaptureFormat(), 1200, 1, output, report);  // velmora_in_b
  std::this_thread::sleep_for(std::chrono::seconds(2));

  double cpu = CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpuOff = CpuSeconds() - cpu;

  ListenThrough(capture, ListenRequest{capture.samples.get(), capture.samples->End(), "velmora_b"});
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::int64_t listeningSince = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count();
  cpu = CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpuOn = CpuSeconds() - cpu;
  const ListenStanding standing = ReadListening(capture);
  inputEar->Stop();
  outputEar->Stop();
  StopCapture(capture);

  if (std::getenv("LISTEN_LATENCY_DEBUG") != nullptr) {
    for (const std::int64_t t : input.Onsets()) std::printf("in  %.3f\n", static_cast<double>(t - listeningSince) / 1e9);
    for (const std::int64_t t : output.Onsets()) std::printf("out %.3f\n", static_cast<double>(t - listeningSince) / 1e9);
  }
  std::vector<double> latencies;
  const std::vector<std::int64_t> heard = output.Onsets();
  for (const std::int64_t at : input.Onsets()) {
    if (at < listeningSince) continue;
    const auto later = std::lower_bound(heard.begin(), heard.end(), at);
    if (later == heard.end() || *later - at > 500'000'000) continue;
    latencies.push_back(static_cast<double>(*later - at) / 1e6);
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("listening: %s (state %d); onsets: %zu at the input, %zu at the output\n", standing.output.c_str(),
              static_cast<int>(standing.state), input.Onsets().size(), output.Onsets().size());
  if (latencies.empty()) {
    std::printf("no burst heard on the output\n");
    return 1;
  }
  const auto at = [&](double q) { return latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))]; };
  std::printf("capture to output over %zu bursts: min %.1f ms, median %.1f ms, 95%% %.1f ms, max %.1f ms\n",
              latencies.size(), latencies.front(), at(0.5), at(0.95), latencies.back());
  std::printf("process CPU (capture + two timing recordings): listening off %.2f %%, on %.2f %%\n",
              100.0 * cpuOff / seconds, 100.0 * cpuOn / seconds);
  return 0;
}
