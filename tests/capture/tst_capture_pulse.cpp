// SPDX-License-Identifier: GPL-3.0-or-later
// Recording for real from the shared PulseAudio test server: three inputs velmora_in_a/b/c,
// each the monitor of sink velmora_a/b/c, velmora_in_a the default.
#include <QtTest>

#include <atomic>
#include <thread>

#include "capture/capture.h"
#include "capture/capture_source.h"
#include "capture/device_choice.h"
#include "capture_test_support.h"

using namespace velmora;
using velmora::test::LevelLog;
using velmora::test::MsSince;
using Clock = std::chrono::steady_clock;

// Records from the live test server and judges each capture by what it hands over: StartCapture
// fills a CaptureState and posts notifications to a LevelLog, which the cases wait on before they
// check anything. The level cases play a signal into one sink and compare the logged peaks. The
// timing case stops the capture first and then reads the block records out of its ring. The
// remaining cases check the order of start and stop, the listing of inputs and the notice that
// tells whether a numbered input was found. The waits on the server have time limits, so a silent
// server fails a case instead of hanging it.
Q_DECLARE_METATYPE(std::vector<std::int16_t>)
Q_DECLARE_METATYPE(std::vector<std::string>)

class CapturePulseTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The sink and the recorded input are chosen separately, so a row can also prove that an input
  // does not hear another sink. Peaks are int because the absolute value of -32768 is 32768, one
  // more than a 16-bit sample can hold.
  void startCapture_measuresWhatIsPlayed_data() {
    QTest::addColumn<QString>("sink");  // empty: nothing but the server's zeros
    QTest::addColumn<std::vector<std::int16_t>>("signal");
    QTest::addColumn<int>("deviceId");
    QTest::addColumn<int>("expectedPeak");

    using test::Constant;
    using test::Sine;
    const std::vector<std::int16_t> none;
    QTest::newRow("silence on input 1") << "" << none << 1 << 0;
    QTest::newRow("half-scale sine on input 1")
        << "velmora_b" << Sine(16384, 1000, 8) << 1 << 16384;
    QTest::newRow("full-scale sine on input 1")
        << "velmora_b" << Sine(32767, 1000, 8) << 1 << 32767;
    QTest::newRow("full-scale negative on input 1")
        << "velmora_b" << Constant(-32768, 8) << 1 << 32768;
    QTest::newRow("/s2's input hears sink C") << "velmora_c" << Sine(16384, 440, 8) << 2 << 16384;
    QTest::newRow("/s0's input does not hear sink C")
        << "velmora_c" << Sine(16384, 440, 8) << 0 << 0;
    QTest::newRow("default input hears sink A")
        << "velmora_a" << Sine(16384, 1000, 8) << kDefaultInputDevice << 16384;
  }
  void startCapture_measuresWhatIsPlayed() {
    QFETCH(QString, sink);
    QFETCH(std::vector<std::int16_t>, signal);
    QFETCH(int, deviceId);
    QFETCH(int, expectedPeak);

    CaptureState capture;
    LevelLog log(capture);
    QCOMPARE(StartCapture(MakeCaptureFormat(), log.Target(), capture, deviceId, MakePulseCaptureSource()), 1);
    // Recording must be under way before anything is played. The log then begins with a silent
    // block, which the search for the first loud one depends on.
    QVERIFY2(log.WaitForCount(1, 5000), "no block arrived");

    std::unique_ptr<test::SignalPlayer> player;
    if (!sink.isEmpty()) {
      player = std::make_unique<test::SignalPlayer>(sink, signal);
      QVERIFY(player->Started());
    }
    if (expectedPeak == 0) {
      // Long enough for a tone to have reached the input if it were heard there.
      const std::size_t from = log.Count();
      QVERIFY(log.WaitForCount(from + 20, 5000));
      const std::vector<int> peaks = log.Peaks();
      // Compares everything logged since `from`, not just the twenty blocks waited for, since more
      // may have arrived before the peaks were copied.
      QCOMPARE(std::vector<int>(peaks.begin() + static_cast<std::ptrdiff_t>(from), peaks.end()),
               std::vector<int>(peaks.size() - from, 0));
      return;
    }
    // The first loud block may hold the signal's onset; the five after it hold only signal.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Index 0 doubles as "not found". That works because block 0 was logged before the player
    // started, so the signal cannot be in it.
    std::size_t firstLoud = 0;
    while (firstLoud == 0 && Clock::now() < deadline) {
      const std::vector<int> peaks = log.Peaks();
      for (std::size_t i = 0; i < peaks.size(); ++i) {
        if (peaks[i] != 0) {
          firstLoud = i;
          break;
        }
      }
      // Sleeps until there is one block more than the copy just searched. A timeout here is not a
      // failure: the loop's own deadline decides.
      if (firstLoud == 0) log.WaitForCount(peaks.size() + 1, 1000);
    }
    QVERIFY2(firstLoud != 0, "the signal never arrived");
    // With the first loud block at index 4, ten entries are needed: indexes 5 to 9 are the five
    // compared below, and index 4 itself is left out.
    QVERIFY(log.WaitForCount(firstLoud + 6, 2000));
    const std::vector<int> peaks = log.Peaks();
    QCOMPARE(std::vector<int>(peaks.begin() + static_cast<std::ptrdiff_t>(firstLoud) + 1,
                              peaks.begin() + static_cast<std::ptrdiff_t>(firstLoud) + 6),
             std::vector<int>(5, expectedPeak));
  }

  // The sound input is the program's clock: one block per block length of audio, 10, 20 or 40
  // a second.
  void notifications_arriveOncePerBlockOfAudio_whileRecording_data() {
    QTest::addColumn<int>("blockFrames");
    QTest::newRow("100 ms") << kBlockFrames;
    QTest::newRow("50 ms") << kHalfBlockFrames;
    QTest::newRow("25 ms") << kQuarterBlockFrames;
  }
  void notifications_arriveOncePerBlockOfAudio_whileRecording() {
    QFETCH(int, blockFrames);
    const int perSecond = 48000 / blockFrames;
    // The 64-bit factor comes first because 1,000,000,000 * 4800 does not fit in 32 bits. 4800
    // frames give 10 blocks a second and 100,000,000 ns a block.
    const std::int64_t blockNs = std::int64_t{1'000'000'000} * blockFrames / 48000;
    CaptureState capture;
    LevelLog log(capture);
    QCOMPARE(StartCapture(MakeCaptureFormat(), log.Target(), capture, kDefaultInputDevice, MakePulseCaptureSource(),
                          {}, blockFrames),
             1);
    QVERIFY(log.WaitForCount(1, 5000));
    // Waits for 3.3 seconds' worth of blocks (33, 66 or 132), so that the three-second window
    // counted below is filled to its end.
    QVERIFY(log.WaitForCount(static_cast<std::size_t>(perSecond * 33 / 10), 6000));
    // Stopped before the log and the ring are read: a block arriving between the two reads would
    // make their counts differ.
    StopCapture(capture);

    const auto entries = log.Entries();
    const auto first = entries.front().when;
    int inThreeSeconds = 0;
    for (const auto& entry : entries) {
      QCOMPARE(entry.command, kLevelNotifyCommand);
      // The first block only opens the window and is not counted itself.
      if (entry.when > first && entry.when <= first + std::chrono::seconds(3)) ++inThreeSeconds;
    }
    // Allows one part in fifteen either way: 28 to 32 blocks at 10 a second, 56 to 64 at 20, 112
    // to 128 at 40.
    QVERIFY2(inThreeSeconds >= 3 * perSecond * 14 / 15 && inThreeSeconds <= 3 * perSecond * 16 / 15,
             qPrintable(QString::number(inThreeSeconds)));
    QCOMPARE(capture.bufferBytes, blockFrames * 2);
    QCOMPARE(capture.frameBytes, 2);

    // The records: one per notification, in order, each block's first sample recorded before
    // it was handed over, and the blocks' times in step with their samples; each block holds
    // its 5 ms slices and no more.
    std::vector<BlockRecord> records(BlockRing::kCapacity);
    std::uint64_t skipped = 0;
    const std::size_t count = capture.blocks.ReadNewer(0, records.data(), records.size(), skipped);
    // The reader starts from 0, so records the ring no longer holds are reported as skipped. Read
    // and skipped together must still match the notifications.
    QCOMPARE(count + skipped, entries.size());
    const auto nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count();
    for (std::size_t i = 0; i < count; ++i) {
      // The server's latency figure is good to a few ms, so a block may seem to end just after
      // it was handed over.
      QVERIFY(records[i].firstSampleNs > 0 && records[i].firstSampleNs + blockNs <= nowNs + 20'000'000);
      // At 48000 frames a second a 5 ms slice is 240 frames, so the three block lengths hold 20,
      // 10 and 5 slices.
      QCOMPARE(records[i].sliceCount, blockFrames / kSliceFrames);
      // The oldest record read has no predecessor here, and its sequence number need not be 1 if
      // earlier ones were skipped.
      if (i == 0) continue;
      QCOMPARE(records[i].sequence, records[i - 1].sequence + 1);
      // Server clock drift and latency updates move a block's time by a few ms at most.
      const auto apartNs = records[i].firstSampleNs - records[i - 1].firstSampleNs;
      QVERIFY2(apartNs > blockNs - 20'000'000 && apartNs < blockNs + 20'000'000, qPrintable(QString::number(apartNs)));
    }
  }

  // Takes one CaptureState through start, refused start, stop, repeated stop and restart.
  // StartCapture answers 1 when it opens and 0 when the capture is open already, even if another
  // input is asked for.
  void startCapture_returnsZero_whenAlreadyOpen_andStopCloses() {
    CaptureState capture;
    LevelLog log(capture);
    QCOMPARE(StartCapture(MakeCaptureFormat(), log.Target(), capture, kDefaultInputDevice, MakePulseCaptureSource()), 1);
    QCOMPARE(capture.state.load(), kCaptureOpen);
    QCOMPARE(StartCapture(MakeCaptureFormat(), log.Target(), capture, 1, MakePulseCaptureSource()), 0);
    QVERIFY(log.WaitForCount(2, 5000));
    StopCapture(capture);
    QCOMPARE(capture.state.load(), kCaptureClosed);
    // The stop flag stays set after the stop has finished; the next successful start resets it.
    QCOMPARE(capture.stopping.load(), 1);
    StopCapture(capture);  // closed already: nothing happens
    QCOMPARE(capture.state.load(), kCaptureClosed);

    // A stopped capture opens again and clears the stop.
    const std::size_t before = log.Count();
    // The log still holds the first run's blocks, so the wait below counts from `before`; a plain
    // count of 2 would be met at once.
    QCOMPARE(StartCapture(MakeCaptureFormat(), log.Target(), capture, kDefaultInputDevice, MakePulseCaptureSource()), 1);
    QCOMPARE(capture.stopping.load(), 0);
    QVERIFY(log.WaitForCount(before + 2, 5000));
  }

  // The window's stop must wait for a block being measured, and must not deadlock with it.
  void stopCapture_waitsForBlockBeingMeasured_andNothingIsPostedAfter() {
    // Stands in for the window with a first notification that takes 300 ms. Post is static because
    // the target is a plain function with a context pointer, and fetch_add returns the old count,
    // so only the very first call sleeps.
    struct SlowWindow {
      std::atomic<int> posts{0};
      std::atomic<bool> inFirstPost{false};
      std::atomic<bool> firstPostDone{false};
      static void Post(void* context, int) {
        auto* self = static_cast<SlowWindow*>(context);
        if (self->posts.fetch_add(1) == 0) {
          self->inFirstPost = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          self->firstPostDone = true;
        }
      }
    } window;

    CaptureState capture;
    QCOMPARE(StartCapture(MakeCaptureFormat(), {&SlowWindow::Post, &window}, capture, kDefaultInputDevice, MakePulseCaptureSource()), 1);
    // Makes sure the stop lands while the first post is still sleeping.
    QTRY_VERIFY_WITH_TIMEOUT(window.inFirstPost.load(), 5000);

    const auto start = Clock::now();
    StopCapture(capture);
    const double stopMs = MsSince(start);
    // Had StopCapture returned without waiting, the flag would still be false, as it is set only
    // after the sleep.
    QVERIFY(window.firstPostDone.load());
    QVERIFY2(stopMs < 2000, qPrintable(QString::number(stopMs)));
    const int postsAtStop = window.posts.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QCOMPARE(window.posts.load(), postsAtStop);
  }

  void startAndStop_leakNoThreadsOrFds_over200Cycles() {
    CaptureState capture;
    LevelLog log(capture);
    // One full round first, so that whatever libpulse sets up once per process is not counted.
    QCOMPARE(StartCapture(MakeCaptureFormat(), log.Target(), capture, 1, MakePulseCaptureSource()), 1);
    QVERIFY(log.WaitForCount(1, 5000));
    StopCapture(capture);
    const int threads = test::ThreadCount();
    const int fds = test::OpenFdCount();

    for (int cycle = 0; cycle < 200; ++cycle) {
      const std::size_t before = log.Count();
      // Cycles through the default input, input 1 and input 2.
      const int device = cycle % 3 == 0 ? kDefaultInputDevice : cycle % 3;
      QCOMPARE(StartCapture(MakeCaptureFormat(), log.Target(), capture, device, MakePulseCaptureSource()), 1);
      // Stops land at every stage: connecting, looking the input up, recording.
      if (cycle % 25 == 0) {
        QVERIFY(log.WaitForCount(before + 1, 5000));
      } else {
        // Delays of 0 to 6 ms; as 7 and 3 share no factor, each device meets each delay.
        std::this_thread::sleep_for(std::chrono::milliseconds(cycle % 7));
      }
      StopCapture(capture);
    }

    // Exact equality, read straight after the last stop: StopCapture must have ended its threads
    // and closed its descriptors by the time it returns.
    QCOMPARE(test::ThreadCount(), threads);
    QCOMPARE(test::OpenFdCount(), fds);
  }

  // The server has inputs 0 to 2, so 4 names none. The capture must not fall back to another
  // input, and must still stop promptly.
  void startCapture_staysSilent_whenNumberNamesNoInput() {
    CaptureState capture;
    LevelLog log(capture);
    StartCapture(MakeCaptureFormat(), log.Target(), capture, 4, MakePulseCaptureSource());
    QVERIFY(!log.WaitForCount(1, 1500));
    const auto start = Clock::now();
    StopCapture(capture);
    QVERIFY(MsSince(start) < 1000);
    QCOMPARE(capture.state.load(), kCaptureClosed);
  }

  void listSoundInputs_givesCaptureSourcesInServerOrder_withoutMonitors() {
    const auto inputs = ListSoundInputs();
    // Must pass before the list is dereferenced below, as the result is empty when no list could
    // be obtained.
    QVERIFY(inputs.has_value());
    QCOMPARE(inputs->size(), std::size_t{3});
    const char* names[] = {"velmora_in_a", "velmora_in_b", "velmora_in_c"};
    const char* descriptions[] = {"Velmora-test-input-A", "Velmora-test-input-B", "Velmora-test-input-C"};
    for (std::size_t i = 0; i < 3; ++i) {
      QCOMPARE((*inputs)[i].index, static_cast<int>(i));
      QCOMPARE((*inputs)[i].name, std::string(names[i]));
      QCOMPARE((*inputs)[i].description, std::string(descriptions[i]));
      QCOMPARE((*inputs)[i].isDefault, i == 0);
    }
  }

  void startCapture_namesTheChosenInput_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<int>("deviceId");
    QTest::addColumn<QString>("status");
    using Args = std::vector<std::string>;
    QTest::newRow("/s0") << Args{"velmora", "/s0"} << 0 << "Sound device: Velmora-test-input-A";
    QTest::newRow("/s1") << Args{"velmora", "/s1"} << 1 << "Sound device: Velmora-test-input-B";
    QTest::newRow("/s2") << Args{"velmora", "/s2"} << 2 << "Sound device: Velmora-test-input-C";
    QTest::newRow("/s3 names no input") << Args{"velmora", "/s3"} << 3 << "Sound device: input 3 not found";
  }
  // Follows a command line argument through to the status text: ChooseDevice gives the number,
  // StartCapture looks it up, and the notice says that ReadChosenInput has an answer.
  void startCapture_namesTheChosenInput() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(int, deviceId);
    QFETCH(QString, status);
    const DeviceChoice choice = ChooseDevice(arguments);
    QCOMPARE(choice.deviceId, deviceId);
    CaptureState capture;
    LevelLog log(capture);
    QCOMPARE(StartCapture(MakeCaptureFormat(), log.Target(), capture, choice.deviceId,
                          MakePulseCaptureSource(), log.InputTarget()),
             1);
    // Reading the answer before this notice could still give kPending.
    QVERIFY(log.WaitForInputNotice(10000));
    const ChosenInput input = ReadChosenInput(capture);
    QVERIFY(input.answer != ChosenInputAnswer::kPending);
    // No description stands for "not found", which turns /s3 into the text "input 3 not found".
    const auto description = input.answer == ChosenInputAnswer::kFound
                                 ? std::optional<std::string>(input.description)
                                 : std::nullopt;
    QCOMPARE(QString::fromStdString(NamedInputStatusText(choice.deviceId, description)), status);
    StopCapture(capture);
    // One notice per start, whether the input was found or not.
    QCOMPARE(log.InputNotices(), 1);
  }

  // With no number to look up, no notice is posted and the answer stays kPending for good, so
  // kPending alone does not mean that an answer is on its way.
  void startCapture_answersNothing_forTheDefaultInput() {
    CaptureState capture;
    LevelLog log(capture);
    QCOMPARE(StartCapture(MakeCaptureFormat(), log.Target(), capture, kDefaultInputDevice,
                          MakePulseCaptureSource(), log.InputTarget()),
             1);
    QVERIFY(log.WaitForCount(3, 5000));  // recording, so the server has long answered
    StopCapture(capture);
    QCOMPARE(log.InputNotices(), 0);
    QVERIFY(ReadChosenInput(capture).answer == ChosenInputAnswer::kPending);
  }
};

QTEST_GUILESS_MAIN(CapturePulseTest)
#include "tst_capture_pulse.moc"
