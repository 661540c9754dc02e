// SPDX-License-Identifier: GPL-3.0-or-later
// simreceiver: runs a program with fake receiver dongles whose audio follows their tuning.
// See options.h for the command line and scenario.h for what is on the air.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <signal.h>

#include "child_process.h"
#include "dongle_protocol.h"
#include "fake_dongles.h"
#include "options.h"
#include "report_log.h"
#include "scenario.h"
#include "tuned_audio_player.h"

namespace {

using namespace simreceiver;
using Clock = std::chrono::steady_clock;
namespace fake = velmora::fake;

constexpr int kOwnFailure = 125;  // as env(1) and friends: the wrapper itself failed

int Fail(const std::string& message) {
  std::fprintf(stderr, "simreceiver: %s\n", message.c_str());
  return kOwnFailure;
}

std::optional<Scenario> LoadScenario(const std::string& nameOrFile, std::string& error) {
  std::string text;
  if (const auto builtin = BuiltinScenarioText(nameOrFile)) {
    text = std::string(*builtin);
  } else {
    std::ifstream file(nameOrFile);
    if (!file) {
      error = "no built-in scenario and no file named '" + nameOrFile + "' (built-in: " +
              BuiltinScenarioNames() + ")";
      return std::nullopt;
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  ScenarioParseResult parsed = ParseScenario(text);
  if (!parsed.scenario) error = nameOrFile + ": " + parsed.error;
  return std::move(parsed.scenario);
}

constexpr const char* kUmockdevPreload = "libumockdev-preload.so.0";

// umockdev sends the devices' uevents from this process through the testbed, which only works
// when this process runs with the preload library itself; so start again under it, as
// umockdev-wrapper would. Returns only when already preloaded (or if the exec failed).
void ReexecUnderUmockdev(char** argv) {
  if (fake::FakeDongles::UnderUmockdev()) return;
  std::string preload = kUmockdevPreload;
  if (const char* existing = std::getenv("LD_PRELOAD"); existing != nullptr && *existing != '\0')
    preload += std::string(":") + existing;
  setenv("LD_PRELOAD", preload.c_str(), 1);
  // The preload then comes before a sanitizer runtime, which ASan would refuse by default.
  std::string asan = "verify_asan_link_order=0";
  if (const char* existing = std::getenv("ASAN_OPTIONS"); existing != nullptr && *existing != '\0')
    asan = std::string(existing) + ":" + asan;
  setenv("ASAN_OPTIONS", asan.c_str(), 1);
  execv("/proc/self/exe", argv);
  std::fprintf(stderr, "simreceiver: cannot restart under umockdev's preload library\n");
}

struct PlugEvent {
  Clock::time_point when;
  bool plugIn;
};

}  // namespace

int main(int argc, char** argv) {
  ReexecUnderUmockdev(argv);
  // Before any thread exists, so every thread inherits the mask and only sigtimedwait sees them.
  BlockHandledSignals();
  const Clock::time_point start = Clock::now();

  const OptionsParseResult parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::fprintf(stderr, "simreceiver: %s\n%s", parsed.error.c_str(), UsageText().c_str());
    return kOwnFailure;
  }
  const Options& options = *parsed.options;
  if (options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }

  std::string error;
  const std::optional<Scenario> scenario = LoadScenario(options.scenario, error);
  if (!scenario) return Fail(error);

  ReportLog log;
  if (!options.logPath.empty() && !log.Open(options.logPath, error)) return Fail(error);

  TuningFeed tuning(kNotTuned, options.audioDelay);

  std::vector<fake::FakeHidDevice> devices;
  const std::size_t firstDongle = options.decoy ? 1 : 0;
  if (options.decoy) devices.push_back(fake::Decoy());
  for (int i = 0; i < options.dongles; ++i) {
    fake::FakeHidDevice dongle = fake::Dongle();
    if (std::find(options.neverAnswers.begin(), options.neverAnswers.end(), i) !=
        options.neverAnswers.end())
      dongle.behaviour = fake::DongleBehaviour::NeverAnswers;
    if (std::find(options.refusesOpen.begin(), options.refusesOpen.end(), i) !=
        options.refusesOpen.end())
      dongle.behaviour = fake::DongleBehaviour::RefusesOpen;
    dongle.replyDelay = options.replyDelay;
    dongle.writeDelay = options.writeDelay;
    devices.push_back(dongle);
  }

  std::unique_ptr<fake::FakeDongles> dongles;
  try {
    dongles = std::make_unique<fake::FakeDongles>(devices);
  } catch (const std::exception& e) {
    return Fail(std::string("cannot build the fake devices: ") + e.what());
  }
  dongles->SetReportListener([&](std::size_t device, const fake::RecordedReport& report) {
    const bool isDongle = device >= firstDongle;
    const std::size_t index = isDongle ? device - firstDongle : device;
    // Only the first dongle's receiver feeds the sound input.
    if (isDongle && index == 0) {
      if (const auto frequency = DecodeSetFrequency(report.bytes)) tuning.Tune(*frequency, report.when);
    }
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(report.when - start);
    log.WriteLine(FormatLogLine(since, isDongle ? "dongle" : "decoy", index, report.bytes));
  });

  TunedAudioPlayer player(*scenario, tuning, start);
  if (!player.Start(options.server, options.sink, error)) return Fail(error);

  // The child inherits umockdev's preload from this process; extra libraries go after it.
  std::string preload;
  if (const char* existing = std::getenv("LD_PRELOAD"); existing != nullptr) preload = existing;
  if (preload.find(kUmockdevPreload) == std::string::npos)
    preload = preload.empty() ? kUmockdevPreload : kUmockdevPreload + (":" + preload);
  for (const std::string& lib : options.preload) preload += ":" + lib;
  const char* testbed = std::getenv("UMOCKDEV_DIR");
  if (testbed == nullptr) return Fail("the fake devices left no UMOCKDEV_DIR");

  int status = kOwnFailure;
  const std::optional<pid_t> child =
      SpawnChild(options.program, {{"LD_PRELOAD", preload}, {"UMOCKDEV_DIR", testbed}}, error, status);
  if (!child) {
    std::fprintf(stderr, "simreceiver: %s\n", error.c_str());
    return status;
  }

  std::vector<PlugEvent> events;
  for (const auto at : options.removeAt) events.push_back({start + at, false});
  for (const auto at : options.replugAt) events.push_back({start + at, true});
  std::sort(events.begin(), events.end(),
            [](const PlugEvent& a, const PlugEvent& b) { return a.when < b.when; });
  std::size_t nextEvent = 0;
  const std::size_t dongleZero = firstDongle;
  auto plug = [&](bool in) {
    if (options.dongles == 0 || dongles->Present(dongleZero) == in) return;
    if (in) {
      dongles->Add(dongleZero);
    } else {
      dongles->Remove(dongleZero);
      // An unplugged receiver hears nothing, and comes back untuned.
      tuning.Tune(kNotTuned, Clock::now());
    }
  };

  for (;;) {
    if (const auto exited = ReapChild(*child)) {
      status = *exited;
      break;
    }
    auto wait = std::chrono::milliseconds(1000);
    if (nextEvent < events.size()) {
      wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                            events[nextEvent].when - Clock::now()),
                        std::chrono::milliseconds(0), wait);
    }
    const ReceivedSignal received = WaitForSignal(wait);
    const int sig = received.number;
    if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) {
      // Once is enough: a program that closes gracefully on the first must not get a second.
      if (!received.toWholeGroup) kill(*child, sig);
    } else if (sig == SIGUSR1) {
      plug(false);
    } else if (sig == SIGUSR2) {
      plug(true);
    }
    while (nextEvent < events.size() && events[nextEvent].when <= Clock::now())
      plug(events[nextEvent++].plugIn);
  }

  player.Stop();
  dongles.reset();
  return status;
}
