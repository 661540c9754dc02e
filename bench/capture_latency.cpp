// SPDX-License-Identifier: GPL-3.0-or-later
// Capture latency: from a sample being recorded to the block holding it being handled on the
// window's thread. Tone bursts are played into the default input at phases that drift against
// the 100 ms blocks; a second, independent recording of the same input in 5 ms fragments times
// each burst's first loud sample. The program's capture posts each block's level to a Qt event
// loop as the window's does, and the handler notes when it ran.
//
// For a burst starting at time T, first seen in the block handled at t(n): t(n) - T is the
// latency of the burst's first sample, between L (it came last in its block) and L + 100 ms (it
// came first), L being the latency of a block's last sample. The handling of the block before,
// t(n-1), came before the burst was recorded into a block: L > t(n-1) - T. So
//   max over bursts of (t(n-1) - T) < L <= min over bursts of (t(n) - T).
//
// The same holds for 50 and 25 ms blocks, with their length in place of 100 ms.
//
//   capture_latency SECONDS [BLOCK_FRAMES]   (4800, 2400 or 1200; needs PULSE_SERVER and
//                               friends, and the bursts playing: bench/capture-latency.sh does both)
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_source.h"
#include "level_recorder.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Handled {
  Clock::time_point when;
  int peak;
};

std::vector<Handled> g_handled;  // the event loop's thread only
velmora::CaptureState g_capture;

void PostToEventLoop(void*, int) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] { g_handled.push_back({Clock::now(), g_capture.peak.load()}); }, Qt::QueuedConnection);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int blockFrames = velmora::CaptureBlockFrames(argc > 2 ? std::atoi(argv[2]) : velmora::kBlockFrames);

  LevelRecorder recorder;
  std::string error;
  if (!recorder.Start("velmora_in_a", 5, error)) {
    std::fprintf(stderr, "capture_latency: %s\n", error.c_str());
    return 1;
  }
  if (velmora::StartCapture(velmora::MakeCaptureFormat(), {&PostToEventLoop, nullptr}, g_capture,
                            velmora::kDefaultInputDevice, velmora::MakePulseCaptureSource(), {},
                            blockFrames) != 1) {
    std::fprintf(stderr, "capture_latency: the capture did not start\n");
    return 1;
  }

  std::mutex mutex;
  std::vector<Clock::time_point> onsets;
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done) {
      recorder.Arm(1024, false);
      if (!recorder.WaitForCrossing(std::chrono::seconds(2))) continue;
      recorder.Arm(1024, true);
      if (const auto loud = recorder.WaitForCrossing(std::chrono::seconds(2))) {
        std::lock_guard lock(mutex);
        onsets.push_back(loud->sample);
      }
    }
  });

  QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
  app.exec();
  velmora::StopCapture(g_capture);
  done = true;
  watcher.join();
  recorder.Stop();

  // Leave out the first few seconds: a new recording settles first.
  const Clock::time_point settled = g_handled.empty() ? Clock::now() : g_handled.front().when + std::chrono::seconds(3);
  std::vector<double> firstSample;
  double lowerBound = -1e9, upperBound = 1e9;
  for (const Clock::time_point onset : onsets) {
    if (onset < settled) continue;
    const auto it = std::find_if(g_handled.begin(), g_handled.end(),
                                 [onset](const Handled& h) { return h.when > onset && h.peak > 1024; });
    if (it == g_handled.end() || it == g_handled.begin()) continue;
    const double latency = Ms(it->when - onset);
    firstSample.push_back(latency);
    upperBound = std::min(upperBound, latency);
    lowerBound = std::max(lowerBound, Ms(std::prev(it)->when - onset));
  }
  std::vector<double> intervals;
  for (std::size_t i = 1; i < g_handled.size(); ++i)
    intervals.push_back(Ms(g_handled[i].when - g_handled[i - 1].when));
  if (firstSample.empty() || intervals.empty()) {
    std::fprintf(stderr, "capture_latency: no bursts measured (%zu onsets, %zu blocks)\n", onsets.size(),
                 g_handled.size());
    return 1;
  }
  std::sort(firstSample.begin(), firstSample.end());
  double sum = 0, squares = 0;
  for (double v : intervals) sum += v, squares += v * v;
  const double mean = sum / static_cast<double>(intervals.size());
  const double sd = std::sqrt(squares / static_cast<double>(intervals.size()) - mean * mean);
  std::printf("capture latency on %u cores, %d-frame blocks: %zu blocks, one every %.3f ms (sd %.2f ms, longest %.1f ms)\n",
              std::thread::hardware_concurrency(), blockFrames, g_handled.size(), mean, sd,
              *std::max_element(intervals.begin(), intervals.end()));
  std::printf("  %zu bursts: first loud sample to its block handled: min %.1f ms, median %.1f ms, max %.1f ms\n",
              firstSample.size(), firstSample.front(), firstSample[firstSample.size() / 2], firstSample.back());
  std::printf("  a block's last sample to the block handled (L): %.1f ms < L <= %.1f ms\n",
              std::max(lowerBound, 0.0), upperBound);
  return 0;
}
