// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/search_session.h"

#include <QMetaObject>
#include <QString>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <tuple>
#include <utility>

#include "capture/device_choice.h"
#include "hits/hit_csv_file.h"
#include "hits/kept_hits.h"
#include "recording/hit_recorder.h"
#include "session/level_notification_queue.h"
#include "terminal/terminal_text.h"

namespace velmora {
namespace {

constexpr int kReceiverLookIntervalMs = 2000;
constexpr int kAudioSilenceMs = 1000;
// A new recording's first block can be late (an idle input wakes up slowly): until the first
// one, missing audio is said only once the recording has been going this long.
constexpr std::int64_t kFirstAudioGraceMs = 2000;

// What the cues show of what the search did with a block.
SearchPhase PhaseOf(SearchActivity activity) {
  switch (activity) {
    case SearchActivity::Stopped:
      return SearchPhase::Stopped;
    case SearchActivity::Holding:
    case SearchActivity::Waiting:
    case SearchActivity::Measuring:
      return SearchPhase::Holding;
    case SearchActivity::HangTime:
      return SearchPhase::HangTime;
    case SearchActivity::Stepped:
    case SearchActivity::SkippedPast:
    case SearchActivity::NowhereToGo:
    case SearchActivity::VisitingPriority:  // the search is on its way, as it is when it steps
      break;
  }
  return SearchPhase::Stepping;
}

// The capture's blocks are the search's: the same length, cut into the same slices, at every
// step time (one block per step).
static_assert(std::int64_t{kBlockFrames} * 1'000'000'000 == kSearchBlockNs * kCaptureRateHz,
              "a captured block lasts as long as the search's block");
static_assert(std::int64_t{kSliceFrames} * 1'000'000'000 == kSearchSliceNs * kCaptureRateHz,
              "a captured slice lasts as long as the search's slice");
static_assert(std::tuple_size_v<decltype(BlockRecord::slicePeaks)> ==
                  std::tuple_size_v<decltype(SearchBlock::slicePeaks)>,
              "every captured slice peak has its place in the search's block");
constexpr int kCaptureFramesPerMs = kCaptureRateHz / 1000;
static_assert(kBlockMs * kCaptureFramesPerMs == kBlockFrames && kBlockFrames == kMaxBlockFrames);
static_assert(kHalfStepTimeMs * kCaptureFramesPerMs == kHalfBlockFrames);
static_assert(kQuarterStepTimeMs * kCaptureFramesPerMs == kQuarterBlockFrames);
// The capture's samples are the ones the recordings count in, and its ring reaches back far
// enough for a hit's pre-roll behind the longest receiver delay, with 2 s for the writer.
static_assert(kCaptureRateHz == kSampleRateHz);
static_assert(kSampleRingMs >= kMaxReceiverDelayMs + kMaxRecordPreRollMs + 2000);

SearchBlock ToSearchBlock(const BlockRecord& record) noexcept {
  SearchBlock block{record.sequence, record.peak, record.firstSampleNs, record.sliceCount, {}};
  std::copy(record.slicePeaks.begin(), record.slicePeaks.end(), block.slicePeaks.begin());
  return block;
}

}  // namespace

SearchSession::SearchSession(SessionView& view, ReceiverLink& receiver,
                             CaptureSourceFactory captureSources, ProgramOptions options,
                             QObject* parent)
    : QObject(parent),
      m_view(view),
      m_receiver(receiver),
      m_captureSources(std::move(captureSources)),
      m_options(std::move(options)),
      m_search(view, receiver),
      m_recordings(m_writer, m_capture.samples, std::cerr) {
  m_search.SetHoldListener(this);
  m_hits.SetChannelNamer([this](std::int32_t frequencyKHz) { return m_channels.NameOf(frequencyKHz); });
  m_hits.SetRecordingSlots([this]() -> std::shared_ptr<HitRecordingSlot> {
    return m_recordings.Active() && !m_ended ? std::make_shared<HitRecordingSlot>() : nullptr;
  });
  m_recordings.SetKnown([this](const HitRecordingSlot* slot) { m_hits.OnRecordingKnown(slot); });
  m_recordings.SetWritableChanged([this](bool writable) {
    if (!m_ended) m_view.ShowRecordingsWritable(writable);
  });
  if (m_options.recordDir) SetRecording(m_recordingSettings);
  m_levelQueue = new LevelNotificationQueue(this);
  connect(m_levelQueue, &LevelNotificationQueue::levelReady, this, &SearchSession::OnProcess);
  m_lookTimer.setInterval(kReceiverLookIntervalMs);
  connect(&m_lookTimer, &QTimer::timeout, this, &SearchSession::OnLookTimer);
  connect(&m_audioWatch, &DeadlineTimer::timeout, this, &SearchSession::OnAudioSilent);
  m_receiver.SetListener(this);
}

SearchSession::~SearchSession() {
  End();
  m_receiver.SetListener(nullptr);
  m_search.SetHoldListener(nullptr);
}

void SearchSession::Start() {
  if (m_started) return;
  m_started = true;
  if (m_options.hitsFile) {
    m_hitsFile = std::make_unique<HitCsvFile>(QString::fromStdString(*m_options.hitsFile), std::cerr, m_writer);
    m_hitsFile->SetWritableChanged([this](bool writable) { m_view.ShowHitsFileWritable(writable); });
    m_hitsFile->CheckWritable();  // says so at once, not only at the first hit
    m_hits.AddObserver(m_hitsFile.get());
  }
  m_view.ShowSoundInput(QString::fromStdString(m_options.input.statusText), false);
  OpenCapture();
  // The first look now, so a missing receiver shows before the first search.
  m_receiver.LookForReceiver();
  m_lookTimer.start();
}

void SearchSession::OpenCapture() {
  m_captureStartedNs = DeadlineTimer::SteadyNowNs();
  m_firstBlockCame = false;  // a new recording's first block may be slow to come
  StartCapture(MakeCaptureFormat(), m_levelQueue->Target(), m_capture, m_options.input.deviceId,
               m_captureSources ? m_captureSources() : nullptr, ChosenInputTarget(),
               m_search.Options().stepTimeMs * kCaptureFramesPerMs);
  m_audioWatch.StartIn(kAudioSilenceMs);
}

void SearchSession::SetOptions(const SearchOptions& options) {
  const std::int32_t stepTimeMs = m_search.Options().stepTimeMs;
  m_search.SetOptions(options);
  m_hits.SetBlockMs(m_search.Options().stepTimeMs);
  m_holdAudio.SetDelayMs(m_search.Options().receiverDelayMs);
  if (m_search.Options().stepTimeMs == stepTimeMs || !m_started || m_ended) return;
  StopCapture(m_capture);
  OpenCapture();
}

void SearchSession::End() {
  if (!m_started || m_ended) return;
  m_ended = true;
  m_search.OnWindowEnding();  // a hold still running becomes a finished hit
  m_lookTimer.stop();
  m_audioWatch.Stop();
  // Stop first: once StopCapture returns no level can be posted any more.
  StopCapture(m_capture);
  m_listFiles.Stop();
  // Nothing reaches the receiver after the save: a tuning still waiting goes now or never. The
  // saved Current is the one shown either way.
  m_receiver.Stop();
  // The last hit is on its way to the file; a write stuck in the kernel is left behind.
  m_writer.Stop(kFileWriterEndWait);
}

InputNoticeTarget SearchSession::ChosenInputTarget() noexcept {
  return InputNoticeTarget{&SearchSession::PostChosenInputAnswered, this};
}

void SearchSession::PostChosenInputAnswered(void* session) noexcept {
  // A queued call is never merged or dropped while the session lives; the capture posts none
  // once it has been stopped, which End() does before the session goes.
  auto* self = static_cast<SearchSession*>(session);
  QMetaObject::invokeMethod(self, [self] { self->OnChosenInputAnswered(); }, Qt::QueuedConnection);
}

void SearchSession::OnChosenInputAnswered() {
  const ChosenInput input = ReadChosenInput(m_capture);
  if (input.answer == ChosenInputAnswer::kPending) return;
  const std::optional<std::string> description =
      input.answer == ChosenInputAnswer::kFound ? std::optional<std::string>(input.description)
                                                : std::nullopt;
  m_view.ShowSoundInput(
      QString::fromStdString(NamedInputStatusText(m_options.input.deviceId, description)), !description);
}

void SearchSession::OnProcess() {
  // A level already queued when the window ended must not tune after the fields were saved.
  if (!m_started || m_ended) return;
  // Reports that waited for this wake-up go first: they say whether the receiver has taken the
  // last frequency.
  m_receiver.TakeReports();
  // Every block recorded since the last wake-up, oldest first; the newest is the one judged,
  // so a window that fell behind catches up without a burst of steps.
  std::uint64_t skipped = 0;
  const std::size_t count =
      m_capture.blocks.ReadNewer(m_lastBlockSeen, m_newBlocks.data(), m_newBlocks.size(), skipped);
  m_lastBlockSeen += count + skipped;
  if (count == 0) return;  // already handled on an earlier wake-up
  const BlockRecord& newest = m_newBlocks[count - 1];
  m_firstBlockCame = true;
  m_audioWatch.StartIn(kAudioSilenceMs);
  m_view.ShowSoundTrouble(SoundTrouble::None);
  // The receiver has not taken the last frequency yet: this block tells nothing about it.
  if (m_receiver.ExchangeInFlight()) {
    m_view.ShowLevel(newest.peak);
    return;
  }
  m_judged = newest;
  m_search.OnProcess(ToSearchBlock(newest));
  CheckListening();
}

void SearchSession::SetListening(ListenWhen when, const std::string& output) {
  if (m_ended) return;
  const bool changed = output != m_listenOutput;
  m_listenWhen = when;
  m_listenOutput = output;
  if (changed && m_listenAsked) {
    ListenThrough(m_capture, {});
    m_listenAsked = false;
  }
  UpdateListening(m_capture.samples->End());
  CheckListening();
}

void SearchSession::UpdateListening(std::uint64_t from) {
  const bool wanted = m_listenWhen == ListenWhen::kAlways ||
                      (m_listenWhen == ListenWhen::kHolds && m_search.CurrentHold().has_value());
  if (wanted == m_listenAsked) return;
  m_listenAsked = wanted;
  ListenThrough(m_capture, wanted ? ListenRequest{m_capture.samples.get(), from, m_listenOutput} : ListenRequest{});
}

void SearchSession::CheckListening() {
  if (m_ended || (!m_listenAsked && m_listenTrouble == StatusTrouble::None)) return;
  const ListenStanding standing = ReadListening(m_capture);
  StatusTrouble trouble = StatusTrouble::None;
  std::string message;
  const std::string output = TerminalSafeText(standing.output.empty() ? "(none)" : standing.output);
  if (m_listenAsked) {
    switch (standing.state) {
      case ListenState::kLoop:
        trouble = StatusTrouble::ListenLoop;
        message = "velmora: not listening through the output " + output +
                  ": it plays back into the recorded input; name another with ListenTo= in the settings file";
        break;
      case ListenState::kNoOutput:
        trouble = StatusTrouble::CannotListen;
        message = "velmora: cannot listen: the sound server has no output " + output;
        break;
      case ListenState::kFailed:
        trouble = StatusTrouble::CannotListen;
        message = "velmora: cannot listen: the output " + output + " would not play";
        break;
      case ListenState::kOff:
      case ListenState::kStarting:
      case ListenState::kPlaying:
        break;
    }
  }
  // Said once, not again at every hold that meets the same refusal.
  if (!message.empty() && message != m_listenSaid) {
    std::cerr << message << '\n';
    std::cerr.flush();
    m_listenSaid = message;
  }
  if (standing.state == ListenState::kPlaying) m_listenSaid.clear();
  if (trouble == m_listenTrouble) return;
  m_listenTrouble = trouble;
  m_view.ShowListenTrouble(trouble);
}

void SearchSession::UseChannelList(const QString& path, bool searchIt) {
  if (m_ended) return;
  const bool sameFile = path == m_listStanding.path && m_listStanding.read;
  m_listStanding.searched = searchIt && !path.isEmpty();
  if (!sameFile) {
    m_listStanding = ChannelListStanding{path, m_listStanding.searched, false, false};
    m_channels = ChannelSequence();
    if (!path.isEmpty())
      m_listFiles.Read(path, [this, path](const ChannelListReading& reading) { OnChannelListRead(path, reading); });
  }
  // Until the list is read a list search has nowhere to go: it never falls back on the range.
  if (!m_listStanding.searched) {
    m_search.SetChannelList(std::nullopt);
  } else {
    std::vector<ListedChannel> listed;
    listed.reserve(static_cast<std::size_t>(m_channels.Count()));
    for (const Channel& channel : m_channels.Channels()) listed.push_back({channel.frequencyKHz, channel.enabled});
    m_search.SetChannelList(ChannelWalk(listed));
  }
  UpdatePriority();
  m_view.ShowChannelList();
}

void SearchSession::SetPriorityEveryS(std::int32_t everyS) {
  m_priorityEveryS = everyS;
  UpdatePriority();
}

void SearchSession::UpdatePriority() {
  const std::optional<qsizetype> at = m_channels.Priority();
  const std::optional<std::int32_t> kHz =
      at ? std::optional<std::int32_t>(m_channels.At(*at).frequencyKHz) : std::nullopt;
  // Told again only when it changed, so that reading the same list anew does not restart the count.
  if (kHz == m_search.PriorityChannel() && m_priorityEveryS == m_toldPriorityEveryS) return;
  m_toldPriorityEveryS = m_priorityEveryS;
  m_search.SetPriority(kHz, m_priorityEveryS);
}

void SearchSession::OnChannelListRead(const QString& path, const ChannelListReading& reading) {
  if (m_ended || path != m_listStanding.path || m_listStanding.read) return;  // a list chosen since
  // The messages carry the list's path and its lines: escaped, so neither can act on the terminal.
  for (const QString& message : reading.messages) std::cerr << TerminalSafeText(message.toStdString()) << '\n';
  std::cerr.flush();
  m_channels = ChannelSequence(reading.taken ? reading.channels : QList<Channel>());
  m_listStanding.read = true;
  m_listStanding.taken = reading.taken;
  UseChannelList(path, m_listStanding.searched);
}

StatusTrouble SearchSession::ChannelListTrouble() const {
  if (!m_listStanding.searched || !m_listStanding.read) return StatusTrouble::None;
  if (!m_listStanding.taken) return StatusTrouble::ChannelList;
  return m_channels.AnyEnabled() ? StatusTrouble::None : StatusTrouble::NoChannelEnabled;
}

void SearchSession::SetRecording(const RecordingSettings& settings) {
  m_recordingSettings = settings;
  RecordingSettings used = settings;
  if (m_options.recordDir) used.dir = *m_options.recordDir;
  const RecordingSettings& before = m_recordings.Active() ? m_recordings.Settings() : RecordingSettings{};
  if (m_recordings.Active() == !used.dir.empty() && before.dir == used.dir && before.format == used.format &&
      before.preRollMs == used.preRollMs && before.minMs == used.minMs) {
    return;  // the same: a hit being recorded goes on
  }
  m_recordings.Configure(used);
}

void SearchSession::OnHoldBegan(const Hold& hold) {
  m_hits.OnHoldBegan(hold);
  RecordHoldBegan(hold);
  if (m_ended || m_listenWhen != ListenWhen::kHolds) return;
  // From the hold's first loud slice, as a squelch opens on the first loud audio.
  std::uint64_t from = m_capture.samples->End();
  if (m_judged.sequence == hold.firstBlock) {
    from = m_judged.firstSample;
    const std::int32_t level = m_search.Options().holdLevel;
    for (std::int32_t i = 0; i < m_judged.sliceCount; ++i) {
      if (m_judged.slicePeaks[static_cast<std::size_t>(i)] <= level) continue;
      from = m_judged.firstSample + static_cast<std::uint64_t>(i) * kSliceFrames;
      break;
    }
  }
  m_listenHoldFrom = from;
}

void SearchSession::RecordHoldBegan(const Hold& hold) {
  // A hold always begins on the block being judged.
  if (!m_recordings.Active() || m_ended || !m_hits.HasOngoing()) return;
  const std::shared_ptr<HitRecordingSlot> slot = m_hits.At(0).recording;
  if (hold.firstBlock != m_judged.sequence) {
    if (slot) slot->Set({});  // no block to place it by: not recorded
    return;
  }
  HitRecordingRequest request;
  request.began = m_hits.At(0).began;
  request.frequencyKHz = hold.frequencyKHz;
  request.channelName = m_channels.NameOf(hold.frequencyKHz).toStdString();
  m_recordings.Begin(request, m_holdAudio.Begin(hold.frequencyKHz, m_judged, m_search.Options().holdLevel), slot);
}

void SearchSession::OnHoldEnded(const Hold& hold, HoldEnd reason) {
  m_recordings.Finish(m_holdAudio.Shape());
  m_hits.OnHoldEnded(hold, reason);
}

void SearchSession::OnSearchProgress(const SearchProgress& progress) {
  if (progress.hold && progress.hold->lastBlock == m_judged.sequence) {
    m_recordings.Update(m_holdAudio.Extend(m_judged));
  }
  m_hits.OnSearchProgress(progress);
  if (m_ended) return;
  m_view.ShowSearchProgress(progress);
  TellSearchState(PhaseOf(progress.activity));
}

bool SearchSession::StartDelayMeasure() {
  // Measure steps on reports: none may wait, not even the first tuning's.
  m_reportsMayWait = false;
  m_receiver.SetReportsMayWait(false);
  const bool started = m_search.StartDelayMeasure(m_view);
  UpdateReportWaiting();
  return started;
}

void SearchSession::CancelDelayMeasure() {
  m_search.CancelDelayMeasure();
  UpdateReportWaiting();
}

void SearchSession::UpdateReportWaiting() {
  const bool mayWait = !m_ended && m_search.Mode() != SearchMode::Stopped && !m_search.MeasuringDelay();
  if (mayWait == m_reportsMayWait) return;
  m_reportsMayWait = mayWait;
  m_receiver.SetReportsMayWait(mayWait);
}

void SearchSession::TellSearchState(std::optional<SearchPhase> judged) {
  if (m_ended) return;
  UpdateReportWaiting();
  // After every block and command: a hold that began or ended starts or stops listening.
  UpdateListening(m_listenHoldFrom);
  SearchState state{m_search.Mode(), SearchPhase::Stopped};
  if (state.mode != SearchMode::Stopped) {
    if (judged) {
      state.phase = *judged;
    } else if (!m_search.CurrentHold()) {
      state.phase = SearchPhase::Stepping;
    } else {
      // A command between blocks that left the hold as it was.
      state.phase = m_state.phase == SearchPhase::HangTime ? SearchPhase::HangTime : SearchPhase::Holding;
    }
  }
  if (state == m_state) return;
  m_state = state;
  m_view.ShowSearchState(state);
}

void SearchSession::TuneTo(std::int32_t frequencyKHz) {
  if (m_ended) return;
  m_search.TuneTo(frequencyKHz);
  TellSearchState();
}

bool SearchSession::SkipCurrent() {
  const bool added = m_search.SkipCurrent();
  TellSearchState();
  return added;
}

void SearchSession::KeepHits(const QString& path) {
  if (m_keptHits && m_keptHits->Path() == path) return;
  if (m_keptHits) {
    m_hits.RemoveObserver(m_keptHits.get());
    m_keptHits.reset();
    m_view.ShowKeptHitsWritable(true);
  }
  if (path.isEmpty() || m_ended) return;
  m_keptHits = std::make_unique<KeptHitsFile>(path, std::cerr, m_writer);
  m_keptHits->SetWritableChanged([this](bool writable) { m_view.ShowKeptHitsWritable(writable); });
  const bool firstInRun = !m_keptThisRun;
  m_keptThisRun = true;
  if (firstInRun) {
    m_keptHits->Start([this](std::vector<Hit> earlier) { m_hits.AddEarlier(std::move(earlier)); });
    // Hits finished before the keeping began, oldest first, after the reading.
    for (std::size_t row = m_hits.Count(); row-- > 0;) {
      const Hit& hit = m_hits.At(row);
      if (!hit.ongoing) m_keptHits->Append(hit);
    }
  }
  m_hits.AddObserver(m_keptHits.get());
}

bool SearchSession::KeptHitsWritable() const noexcept { return m_keptHits == nullptr || m_keptHits->Writable(); }

QString SearchSession::KeptHitsPath() const { return m_keptHits ? m_keptHits->Path() : QString(); }

bool SearchSession::HitsFileWritable() const noexcept {
  return m_hitsFile == nullptr || m_hitsFile->Writable();
}

void SearchSession::OnReceiverReport(const TuningReport& report) {
  if (m_ended) return;
  if (!report.look) {
    // When the write returned: where a late receiver's audio of this frequency begins.
    const auto returned = std::chrono::duration_cast<std::chrono::nanoseconds>(
        report.writeReturned.time_since_epoch());
    m_search.OnTuningReport(report.frequencyKHz, returned.count(), report.outcome == TuningOutcome::Tuned);
    if (report.outcome == TuningOutcome::Tuned) m_holdAudio.OnTuning(report.frequencyKHz, returned.count());
  }
  m_receiverTrouble.OnReport(report);
  m_view.ShowReceiverTrouble(m_receiverTrouble.Trouble());
  UpdateReportWaiting();  // a measurement may have ended with it
}

void SearchSession::OnTuningOverdue() {
  if (m_ended) return;
  m_receiverTrouble.OnTuningOverdue();
  m_view.ShowReceiverTrouble(m_receiverTrouble.Trouble());
}

void SearchSession::OnLookTimer() {
  if (m_ended || m_search.Mode() != SearchMode::Stopped) return;
  m_receiver.LookForReceiver();
}

void SearchSession::OnAudioSilent() {
  if (m_ended) return;
  const bool unreachable = m_capture.server.load() == kServerUnreachable;
  if (!unreachable && !m_firstBlockCame) {
    // From when the server set the recording going; from the start when the source cannot tell.
    std::int64_t since = m_capture.recordingSinceNs.load();
    if (since == 0) since = m_captureStartedNs;
    const std::int64_t goingMs = (DeadlineTimer::SteadyNowNs() - since) / 1'000'000;
    if (goingMs < kFirstAudioGraceMs) {
      // Nothing is known to be wrong yet; a server that was away and is back no longer counts
      // as unreachable either.
      m_view.ShowSoundTrouble(SoundTrouble::None);
      m_audioWatch.StartIn(static_cast<int>(kFirstAudioGraceMs - goingMs));
      return;
    }
  }
  m_view.ShowSoundTrouble(unreachable ? SoundTrouble::ServerUnreachable : SoundTrouble::NoAudio);
  m_audioWatch.StartIn(kAudioSilenceMs);  // and again every second while the input stays silent
  // A level left at the last loud block would look like a hold; this is no block, so the
  // search is left alone.
  m_view.ShowLevel(0);
}

}  // namespace velmora
