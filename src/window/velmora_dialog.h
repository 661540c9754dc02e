// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The search window, the program's only window: the four frequency fields, the search and
// tuning buttons, the large frequency display, the level bar and the status line.
//
// Life of one window:
//   - construction builds the controls from the template; the fields hold the defaults;
//   - the first show (OnInitDialog) reads the stored fields, starts the capture of the chosen
//     sound input and puts the focus into "Start:";
//   - every ending (Enter in a field = accepted; Esc, the close box = rejected; or the window
//     going away with the program) runs OnDestroy exactly once: the capture is stopped first,
//     so no level can arrive any more, then the four fields are written to the store.
//
// Levels arrive from the capture's thread through a LevelNotificationQueue as calls of
// OnProcess() on this window's thread; all that piled up while the window was busy are handled
// as one: every new block record is read (capture.h's ring), the level bar shows the newest
// block's peak and the search judges the newest block only. One still queued when the window ends is ignored, and one still
// queued when it is destroyed is dropped.
//
// Tunings go to the receiver link, which sends them elsewhere and never makes the window wait.
// A block handled while the last tuning is still on its way moves the level bar but not the
// search. The link is stopped before the fields are saved, so nothing is sent after the save.
//
// The status line tells the truth about the sound input and the receiver (window/status_line.h):
// what each tuning came to, a look for the receiver at the start and every 2 s while no search
// runs (made on the link's side, never on this thread), and a sound input that has delivered no
// block for more than a second, told apart from a sound server that cannot be reached.
//
// A numbered sound input shows as "Sound device: input N" until the capture, on its own
// thread, has found out what it is: that answer comes apart from the levels, as one queued
// call of OnChosenInputAnswered(), and the window never waits for it.

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>

#include "capture/capture.h"
#include "capture/capture_source.h"
#include "hits/hit_tracker.h"
#include "search/search_controller.h"
#include "search/search_view.h"
#include "session/receiver_link.h"
#include "settings/settings_store.h"
#include "session/status_trouble.h"

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QShowEvent;

namespace velmora {

class CHitsDlg;
class HitCsvFile;
class LevelNotificationQueue;
class StatusLine;

class CSearchOptionsDlg;

class CVelmoraDlg : public QDialog, public SearchView, public ReceiverListener , public SearchController::DelayMeasureListener {
  Q_OBJECT

 public:
  // `receiver` and `settings` must outlive the window. `captureSources` makes the source the
  // capture records through, once each time the window opens its sound input.
  CVelmoraDlg(ReceiverLink& receiver, CaptureSourceFactory captureSources, SettingsStore& settings,
              QWidget* parent = nullptr);
  ~CVelmoraDlg() override;

  // SearchView
  SearchFields ReadFields() override;
  void ShowLevel(std::int32_t level) override;
  void ShowFrequency(std::int32_t frequencyKHz) override;

  // The buttons' handlers.
  void OnSearchUp();
  void OnSearchDown();
  void OnStop();
  void OnTuneUp();
  void OnTuneDown();
  void OnAbout();
  // The context menu's search items: the options window, and the skipped list. Each change
  // takes effect at once and is saved in the store's "Options" section.
  void OnSearchOptions();
  // A measurement of the receiver's delay, started from the options window, has ended.
  void OnDelayMeasured(const DelayMeasureResult& result) override;
  void OnSkipFrequency();
  void OnClearSkipped();
  // "Search &hits...": shows the hits window (made on first use).
  void OnSearchHits();
  // A hit chosen in the hits window: stops the search and tunes `frequencyKHz` as ">" tunes,
  // without a search.
  void OnHitChosen(std::int32_t frequencyKHz);

  // The hits of this run, one per hold of the search.
  const HitTracker& Hits() const noexcept { return m_hits; }
  // The hits window, once it has been opened; nullptr before.
  CHitsDlg* HitsWindow() const noexcept { return m_hitsWindow; }
  // False once the file given with --hits could not be written (true without a file).
  bool HitsFileWritable() const noexcept;

  // What the search works with now.
  const SearchOptions& Options() const noexcept { return m_search.Options(); }

  // One measured audio block: the level bar takes the latest peak and the search may step.
  // Does nothing once the window has ended (its fields are saved by then).
  void OnProcess();

  // ReceiverListener: what became of a tuning or a look; a tuning overdue. Shown on the status
  // line; ignored once the window has ended.
  void OnReceiverReport(const TuningReport& report) override;
  void OnTuningOverdue() override;

  // The context menu's "&About Velmora..." item.
  QAction* AboutAction() const noexcept { return m_aboutAction; }
  // "Search &options...", "&Skip this frequency", "Clear s&kipped frequencies".
  QAction* SearchOptionsAction() const noexcept { return m_optionsAction; }
  QAction* SkipFrequencyAction() const noexcept { return m_skipAction; }
  QAction* ClearSkippedAction() const noexcept { return m_clearSkippedAction; }
  QAction* SearchHitsAction() const noexcept { return m_hitsAction; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnInitDialog();
  void OnDestroy();
  // true: copy the edits' texts into the string members; false: the members into the edits.
  void UpdateData(bool saveAndValidate);
  void ConnectButtons();
  // Every 2 s: a look for the receiver, unless a search runs (its tunings tell enough).
  void OnLookTimer();
  // No block for more than a second: the status line says the sound server is not reachable,
  // or the input is silent, and the level bar falls to 0; the search does not step. Before the
  // first block, the input counts as silent only once its recording has been going for 2 s
  // (since the server set it going, or since the start when the source cannot tell).
  void OnAudioSilent();
  // What the capture calls, on its own thread, for every measured block: it queues
  // OnProcess() onto this window's thread and returns at once, without allocating.
  LevelNotifyTarget LevelTarget() noexcept;
  void BuildContextMenu();
  void SaveOptions();
  // What the capture calls, on its own thread, once it knows the chosen input: it queues
  // OnChosenInputAnswered() onto this window's thread and returns at once.
  InputNoticeTarget ChosenInputTarget() noexcept;
  static void PostChosenInputAnswered(void* window) noexcept;
  // Names the chosen input on the status line, as the capture found it.
  void OnChosenInputAnswered();

  ReceiverLink& m_receiver;
  SettingsStore& m_settings;
  CaptureSourceFactory m_captureSources;

  QIcon m_hIcon;
  CaptureState m_capture;
  // The block records read on the latest wake-up, and the newest sequence number read so far.
  std::array<BlockRecord, BlockRing::kCapacity> m_newBlocks{};
  std::uint64_t m_lastBlockSeen = 0;
  SearchController m_search;

  // The four fields' texts: the first run's until OnInitDialog reads the store.
  QString m_strStart = DefaultFields().start;
  QString m_strCurrent = DefaultFields().current;
  QString m_strEnd = DefaultFields().end;
  QString m_strStep = DefaultFields().step;

  QLabel* m_status = nullptr;
  QProgressBar* m_levelBar = nullptr;
  QLabel* m_freqDisplay = nullptr;
  QLineEdit* m_editStart = nullptr;
  QLineEdit* m_editEnd = nullptr;
  QLineEdit* m_editStep = nullptr;
  QLineEdit* m_editCurrent = nullptr;
  QAction* m_aboutAction = nullptr;
  QAction* m_optionsAction = nullptr;
  QAction* m_skipAction = nullptr;
  CSearchOptionsDlg* m_optionsWindow = nullptr;  // while it is open
  QAction* m_clearSkippedAction = nullptr;
  QAction* m_hitsAction = nullptr;
  // Declared after the search, which tells it of holds, and before the window that shows it.
  HitTracker m_hits;
  std::unique_ptr<HitCsvFile> m_hitsFile;
  CHitsDlg* m_hitsWindow = nullptr;
  LevelNotificationQueue* m_levelQueue = nullptr;
  std::unique_ptr<StatusLine> m_statusLine;
  ReceiverTroubleState m_receiverTrouble;
  QTimer m_lookTimer;
  QTimer m_audioWatch;  // restarted by every block; runs out after a second without one
  bool m_firstBlockCame = false;
  std::int64_t m_captureStartedNs = 0;  // monotonic clock
  int m_deviceId = kDefaultInputDevice;  // the sound input chosen on the command line

  bool m_initialised = false;
  bool m_destroyed = false;
};

}  // namespace velmora
