// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What runs while the search window is open, without any widget: the capture of the chosen
// sound input and the reading of its block ring, the search, the hits of this run with the
// hits file, the receiver link, and what the status line says about them. The window keeps its
// controls and handlers and asks the session; the session answers through its SessionView.
//
// Life of one session:
//   - Start() (once, when the window first shows) opens the hits file, starts the capture and
//     makes the first look for the receiver;
//   - every block the capture measures arrives as one OnProcess() on the window's thread; all
//     that piled up while the thread was busy are handled as one: every new block record is
//     read (capture.h's ring), the view shows the newest block's peak and the search judges the
//     newest block only; the hits and the view hear what it made of it (ShowSearchProgress);
//   - End() (once, however the window ends) turns a hold still running into a finished hit,
//     stops the capture, so no level can arrive any more, and then the receiver link, so
//     nothing is sent after the window has saved its fields; then it gives the file writer
//     about a second for the hits still being written. Nothing reaches the view after it.
//
// The hits file and Export... are written on the session's FileWriter, a thread of its own:
// this thread only formats their lines.
//
// Tunings go to the receiver link, which sends them elsewhere and never makes the window wait.
// A block handled while the last tuning is still on its way moves the level but not the search.
// While a search runs (and no Measure), the report of a tuning the receiver took waits for the
// next block's wake-up, which takes it before the block is judged (ReceiverLink::TakeReports).
// A look for the receiver is made at the start and every 2 s while no search runs (on the
// link's side, never on this thread); a sound input that has delivered no block for more than a
// second (before the first block: one whose recording has been going for 2 s) is told apart
// from a sound server that cannot be reached, and the level falls to 0.
//
// A numbered sound input is shown as "Sound device: input N" until the capture, on its own
// thread, has found out what it is: that answer comes apart from the levels, as one queued
// call, and the window's thread never waits for it.
//
// The window's thread only. `view` and `receiver` must outlive the session.

#include <QObject>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "capture/capture.h"
#include "channels/channel_sequence.h"
#include "capture/capture_source.h"
#include "hits/hit_tracker.h"
#include "search/search_controller.h"
#include "session/program_options.h"
#include "session/channel_list_worker.h"
#include "session/deadline_timer.h"
#include "session/hit_recordings.h"
#include "session/hold_audio_shaper.h"
#include "session/receiver_link.h"
#include "session/session_view.h"
#include "session/status_trouble.h"
#include "writer/file_writer.h"

namespace velmora {

class HitCsvFile;
class KeptHitsFile;
class LevelNotificationQueue;

// The channel list as the session has it.
struct ChannelListStanding {
  QString path;          // empty: no list chosen
  bool searched = false;  // the search goes through it instead of the range
  bool read = false;      // its reading has come back
  bool taken = false;     // ... and the list was taken
};

// When the recorded input is heard through the computer: never, while the search holds (from
// the hold's first loud audio to its end, hang time included), or all the time.
enum class ListenWhen { kOff, kHolds, kAlways };

class SearchSession final : public QObject, public ReceiverListener, private HoldListener {
  Q_OBJECT

 public:
  // `captureSources` makes the source the capture records through: in Start(), and again
  // whenever a new step time has the capture cut blocks of another length.
  SearchSession(SessionView& view, ReceiverLink& receiver, CaptureSourceFactory captureSources,
                ProgramOptions options, QObject* parent = nullptr);
  ~SearchSession() override;  // End()

  void Start();
  void End();
  bool Ended() const noexcept { return m_ended; }

  // One wake-up of the level notifications (see above). Does nothing before Start() or after
  // End().
  void OnProcess();

  // The search's commands, as the window's buttons give them.
  void OnSearchUp() { m_search.OnSearchUp(); TellSearchState(); }
  void OnSearchDown() { m_search.OnSearchDown(); TellSearchState(); }
  void OnStop() { m_search.OnStop(); TellSearchState(); }
  void OnTuneUp() { m_search.OnTuneUp(); TellSearchState(); }
  void OnTuneDown() { m_search.OnTuneDown(); TellSearchState(); }
  // Stops the search and tunes `frequencyKHz` as ">" tunes; nothing once ended.
  void TuneTo(std::int32_t frequencyKHz);

  // What the search works with; a change takes effect at once (the window saves it). A new
  // step time records the input anew in blocks of that length (the ring's sequence numbers go
  // on, so holds and hang time keep counting).
  const SearchOptions& Options() const noexcept { return m_search.Options(); }
  void SetOptions(const SearchOptions& options);
  // A search held on the current frequency steps on at the next block.
  bool SkipCurrent();
  void ClearSkipped() { m_search.ClearSkipped(); }
  // A measurement of the receiver's delay; its end reaches the view's OnDelayMeasured.
  bool StartDelayMeasure();
  void CancelDelayMeasure();
  bool MeasuringDelay() const noexcept { return m_search.MeasuringDelay(); }

  // What the search is doing, as last told to the view.
  SearchState State() const noexcept { return m_state; }

  // The channel list in the file at `path` (empty: none), read on the list worker; with
  // `searchIt` the search goes through it instead of the range, and until it has been read
  // (or when it was refused) there is nowhere to go. Its messages go to standard error. The
  // names of its channels show whether it is searched or not.
  void UseChannelList(const QString& path, bool searchIt);
  const ChannelListStanding& ChannelList() const noexcept { return m_listStanding; }
  const ChannelSequence& Channels() const noexcept { return m_channels; }
  // The name of the list's channel on `frequencyKHz`; empty when none (or it has no name).
  QString ChannelName(std::int32_t frequencyKHz) const { return m_channels.NameOf(frequencyKHz); }
  // What the status line says of the list: a trouble only while it is searched.
  StatusTrouble ChannelListTrouble() const;
  // How often a running search looks in on the list's priority channel ([Options]
  // PriorityEveryS, 0: never). The priority channel is the chosen list's (ChannelSequence::
  // Priority), whether the list or the range is searched; without one nothing changes.
  void SetPriorityEveryS(std::int32_t everyS);
  // Where list files are read and written, off the window's thread.
  ChannelListWorker& ListFiles() noexcept { return m_listFiles; }

  // The newest recorded samples, by position (each block record says where its audio lies),
  // for readers on any thread while the session lives: a reader may fall behind and is then
  // told of the loss. Written by the capture only.
  const SampleRing& Samples() const noexcept { return *m_capture.samples; }

  // Listening through the computer (`output`: the sound server's name of an output; empty:
  // its default), played on the capture's own thread from the sample ring. Takes effect at
  // once, also before Start(). An output that plays back into the recorded input is refused,
  // and that, or an output that cannot play, is said once on standard error and on the status
  // line while it lasts (ShowListenTrouble).
  void SetListening(ListenWhen when, const std::string& output);
  ListenWhen Listening() const noexcept { return m_listenWhen; }

  // The hits of this run, one per hold of the search.
  HitTracker& Hits() noexcept { return m_hits; }
  const HitTracker& Hits() const noexcept { return m_hits; }
  // False once the file given with --hits could not be written (true without a file).
  bool HitsFileWritable() const noexcept;

  // Keeps the hits of every run in the file at `path` (hits/kept_hits.h), or, with an empty
  // path, no longer. The first time in a run the earlier runs' hits are read back (on the
  // writer's thread) and put below this run's, and this run's finished hits so far are written.
  // A file that cannot be written is said on standard error and to the view; the search goes on.
  void KeepHits(const QString& path);
  // False while the kept hits could not be written (true while they are not kept).
  bool KeptHitsWritable() const noexcept;
  // Where the hits are kept; empty while they are not.
  QString KeptHitsPath() const;
  // Each hit's audio in a file of its own, from the next hold on, on the file writer: in
  // `settings.dir`, or in the folder given with --record, which goes first for this run. No
  // folder: nothing is recorded (the default).
  void SetRecording(const RecordingSettings& settings);
  bool Recording() const noexcept { return m_recordings.Active(); }
  // False while the recordings' folder could not be written last time (true while off).
  bool RecordingsWritable() const noexcept { return m_recordings.Writable(); }

  // Where the user's files are written (the hits file, Export...). Stopped by End(), after
  // which it takes no more jobs.
  FileWriter& Writer() noexcept { return m_writer; }
  // False when End() had to leave a file write stuck in the kernel: the program must then end
  // without waiting for it (and without the destructors that would meet it).
  bool FileWritesEnded() const { return m_writer.Ended(); }

  // ReceiverListener: what became of a tuning or a look; a tuning overdue. Shown on the status
  // line; ignored once ended.
  void OnReceiverReport(const TuningReport& report) override;
  void OnTuningOverdue() override;

 private:
  // HoldListener: the search's holds go to the hits, and every block's progress to the hits
  // (the ongoing hit grows) and to the view.
  void OnHoldBegan(const Hold& hold) override;
  void OnHoldEnded(const Hold& hold, HoldEnd reason) override;
  // A hold began: its recording begins, when hits are recorded.
  void RecordHoldBegan(const Hold& hold);
  void OnSearchProgress(const SearchProgress& progress) override;

  void OnChannelListRead(const QString& path, const ChannelListReading& reading);
  // The search's priority channel as the list and PriorityEveryS say.
  void UpdatePriority();

  // Every 2 s: a look for the receiver, unless a search runs (its tunings tell enough).
  void OnLookTimer();
  // No block for more than a second: the sound server is not reachable, or the input is
  // silent, and the level falls to 0; the search does not step. Before the first block, the
  // input counts as silent only once its recording has been going for 2 s (since the server
  // set it going, or since the start when the source cannot tell).
  void OnAudioSilent();
  // What the capture calls, on its own thread, once it knows the chosen input: it queues
  // OnChosenInputAnswered() onto the window's thread and returns at once.
  InputNoticeTarget ChosenInputTarget() noexcept;
  static void PostChosenInputAnswered(void* session) noexcept;
  void OnChosenInputAnswered();
  // Lets the receiver's reports wait for the next block only while a search runs and nothing
  // steps on them (Measure does).
  void UpdateReportWaiting();
  // Tells the view the search's state when it differs from the last told. `judged`: what the
  // search made of the block it has just judged; none after a command.
  void TellSearchState(std::optional<SearchPhase> judged = std::nullopt);
  // Opens the capture on the chosen input in blocks of the search's step time.
  void OpenCapture();
  // Asks the capture to play, or to stop playing, as the listen choice and the search's hold
  // say; `from`: the ring position to begin at.
  void UpdateListening(std::uint64_t from);
  // What the capture says of listening, told on the status line and stderr when it changed.
  void CheckListening();

  SessionView& m_view;
  ReceiverLink& m_receiver;
  CaptureSourceFactory m_captureSources;
  ProgramOptions m_options;

  CaptureState m_capture;
  // The block records read on the latest wake-up, and the newest sequence number read so far.
  std::array<BlockRecord, BlockRing::kCapacity> m_newBlocks{};
  std::uint64_t m_lastBlockSeen = 0;
  SearchController m_search;
  HitTracker m_hits;
  FileWriter m_writer;  // before the hits file, which posts to it
  std::unique_ptr<HitCsvFile> m_hitsFile;
  std::unique_ptr<KeptHitsFile> m_keptHits;
  bool m_keptThisRun = false;  // this run's hits have gone to a kept file
  HitRecordings m_recordings;  // after the writer it posts to
  HoldAudioShaper m_holdAudio;
  RecordingSettings m_recordingSettings;  // as the window gave them
  LevelNotificationQueue* m_levelQueue = nullptr;  // a child; outlives the capture
  ReceiverTroubleState m_receiverTrouble;
  QTimer m_lookTimer;
  DeadlineTimer m_audioWatch;  // moved on by every block; runs out after a second without one
  SearchState m_state;  // as last told to the view
  bool m_reportsMayWait = false;  // as last told to the receiver link
  bool m_firstBlockCame = false;
  // The newest block handed to the search: where a hold it begins has its first loud audio.
  BlockRecord m_judged{};
  ListenWhen m_listenWhen = ListenWhen::kOff;
  std::string m_listenOutput;
  bool m_listenAsked = false;  // the capture has been asked to play
  std::uint64_t m_listenHoldFrom = 0;  // the running hold's first loud sample
  StatusTrouble m_listenTrouble = StatusTrouble::None;
  std::string m_listenSaid;    // the last listening message on stderr
  std::int64_t m_captureStartedNs = 0;  // monotonic clock

  ChannelListWorker m_listFiles;
  ChannelListStanding m_listStanding;
  ChannelSequence m_channels;
  std::int32_t m_priorityEveryS = kDefaultPriorityEveryS;
  std::int32_t m_toldPriorityEveryS = -1;  // as last handed to the search

  bool m_started = false;
  bool m_ended = false;
};

}  // namespace velmora
