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
// What runs while the window is open (the capture, the search, the hits, the receiver link and
// what the status line says of them) is the window's SearchSession (session/search_session.h);
// the window keeps its controls and handlers and asks the session. The status line tells the
// truth about the sound input and the receiver (window/status_line.h). Remote control
// (window/remote_control.h) runs while the window is open when the command line or the
// options ask for it, and drives the window as its buttons do.
//
// What the search is doing shows without a change of text, place or tab order: the button of
// the running direction (">>" or "<<") stays held down while it searches (not checkable, so its
// role and Space keep their meaning), the level bar marks the hold level and takes the hold
// colour while the search holds and, hatched, in its hang time (window/level_bar.h), and a
// screen reader hears the state rather than every step (window/display_announcer.h).

#include <QDialog>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "capture/capture_source.h"
#include "hits/hit_tracker.h"
#include "search/search_options.h"
#include "session/program_options.h"
#include "session/receiver_link.h"
#include "session/search_session.h"
#include "settings/search_options_store.h"
#include "session/session_view.h"
#include "settings/hits_settings.h"
#include "settings/settings_store.h"

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace velmora {

class CHitsDlg;
class RemoteControl;
class DisplayAnnouncer;
class LevelBar;
class StatusLine;

class CSearchOptionsDlg;

class CVelmoraDlg : public QDialog, public SessionView {
  Q_OBJECT

 public:
  // `receiver` and `settings` must outlive the window. `captureSources` makes the source the
  // capture records through, once each time the window opens its sound input. `options` are
  // the command line's choices (none: the default input, no hits file).
  CVelmoraDlg(ReceiverLink& receiver, CaptureSourceFactory captureSources, SettingsStore& settings,
              const ProgramOptions& options = {}, QWidget* parent = nullptr);
  ~CVelmoraDlg() override;

  // SearchView
  SearchFields ReadFields() override;
  void ShowLevel(std::int32_t level) override;
  void ShowFrequency(std::int32_t frequencyKHz) override;

  // SessionView: the status line's parts.
  void ShowSoundInput(const QString& text, bool inputNotFound) override;
  void ShowSoundTrouble(SoundTrouble trouble) override;
  void ShowReceiverTrouble(StatusTrouble trouble) override;
  void ShowHitsFileWritable(bool writable) override;
  void ShowKeptHitsWritable(bool writable) override;
  void ShowRecordingsWritable(bool writable) override;
  void ShowSearchState(const SearchState& state) override;
  // The list chosen, read or refused: the fields the list takes the place of, the status line.
  void ShowChannelList() override;
  void ShowListenTrouble(StatusTrouble trouble) override;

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
  // "Search &hits...": shows the hits window (made on first use, at the place and with the
  // export folder the settings' "HitsWindow" section remembers; both are written there when
  // the window ends, if they changed).
  void OnSearchHits();
  // "&Channel lists...": the list editor, modal. After its OK the list the search goes through
  // is read again when it was changed, and followed when it was renamed (in the settings'
  // choice, or for this run when --channels named it).
  void OnChannelLists();
  // The same from the hits window's "Add to channel list...": the editor offers the hits'
  // frequencies ("Add the hits") to whichever list the user chooses or makes.
  void OpenChannelLists(const QList<int>& offeredKHz);
  // A hit chosen in the hits window: stops the search and tunes `frequencyKHz` as ">" tunes,
  // without a search.
  void OnHitChosen(std::int32_t frequencyKHz);
  // "&Listen" (checked while the input is heard through the computer): checking it listens
  // while the search holds (or always, when the settings file says "always"), unchecking it
  // stops; the choice is saved in the store's "Options" section (Listen=, ListenTo= kept).
  void OnListen(bool checked);

  // The hits of this run, one per hold of the search.
  const HitTracker& Hits() const noexcept { return m_session.Hits(); }
  // The hits window, once it has been opened; nullptr before.
  CHitsDlg* HitsWindow() const noexcept { return m_hitsWindow; }
  // False once the file given with --hits could not be written (true without a file).
  bool HitsFileWritable() const noexcept;
  // False when the window's end left a file write stuck (see SearchSession::FileWritesEnded).
  bool FileWritesEnded() const;

  // What the search works with now.
  const SearchOptions& Options() const noexcept { return m_session.Options(); }

  // Remote control, while it runs (nullptr otherwise).
  const RemoteControl* Remote() const noexcept;

  // One measured audio block: the level bar takes the latest peak and the search may step.
  // Does nothing once the window has ended (its fields are saved by then).
  void OnProcess();

  // The context menu's "&About Velmora..." item.
  QAction* AboutAction() const noexcept { return m_aboutAction; }
  // "Search &options...", "&Skip this frequency", "Clear s&kipped frequencies".
  QAction* SearchOptionsAction() const noexcept { return m_optionsAction; }
  QAction* SkipFrequencyAction() const noexcept { return m_skipAction; }
  QAction* ClearSkippedAction() const noexcept { return m_clearSkippedAction; }
  QAction* SearchHitsAction() const noexcept { return m_hitsAction; }
  QAction* ChannelListsAction() const noexcept { return m_channelListsAction; }
  QAction* ListenAction() const noexcept { return m_listenAction; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnInitDialog();
  void OnDestroy();
  // true: copy the edits' texts into the string members; false: the members into the edits.
  void UpdateData(bool saveAndValidate);
  void ConnectButtons();
  void BuildContextMenu();
  void SaveOptions();
  // What the search goes through: the settings' choice, or --channels for this run.
  void ApplyChannelListChoice();
  // When the input is heard: the settings' choice, or --listen for this run.
  void ApplyListenChoice();
  // Hands the session how hits are recorded (m_recordOptions; --record goes first there).
  void ApplyRecordOptions();
  // The hits window's place and export folder, when they changed this run.
  void SaveHitsWindowPlace();
  // "Keep hits between runs" in the hits window: saved at once ([Options] KeepHits) and the
  // session keeps the hits from now on, or no longer.
  void OnKeepHits(bool keep);
  // The hits window's line about kept hits that cannot be written; empty when they can.
  QString KeptHitsTroubleText() const;
  // Starts or stops remote control as the command line and the options want it.
  void UpdateRemoteControl();
  bool AcceptsRemoteCommands() const noexcept { return m_initialised && !m_destroyed; }
  // A remote command may have stopped a Measure that the options window is waiting for.
  void AfterRemoteCommand();
  friend class RemoteControl;
  // The running direction's button held down again: a release, a drag off it or the focus
  // leaving it lets a button up by itself.
  void HoldRunningButton();
  // Whether the user is pressing the held button now (mouse, Space): then Esc lets it up.
  void TrackUserPress(const QEvent& event);
  QString StateDescription(const SearchState& state) const;

  SettingsStore& m_settings;

  QIcon m_hIcon;

  // The four fields' texts: the first run's until OnInitDialog reads the store.
  QString m_strStart = DefaultFields().start;
  QString m_strCurrent = DefaultFields().current;
  QString m_strEnd = DefaultFields().end;
  QString m_strStep = DefaultFields().step;

  QLabel* m_status = nullptr;
  LevelBar* m_levelBar = nullptr;
  QLabel* m_freqDisplay = nullptr;
  QLineEdit* m_editStart = nullptr;
  QLineEdit* m_editEnd = nullptr;
  QLineEdit* m_editStep = nullptr;
  QLineEdit* m_editCurrent = nullptr;
  QPushButton* m_searchUp = nullptr;
  QPushButton* m_searchDown = nullptr;
  QPushButton* m_heldButton = nullptr;  // the running direction's, held down by the window
  bool m_userPressesHeldButton = false;
  DisplayAnnouncer* m_announcer = nullptr;
  QAction* m_aboutAction = nullptr;
  QAction* m_optionsAction = nullptr;
  QAction* m_skipAction = nullptr;
  CSearchOptionsDlg* m_optionsWindow = nullptr;  // while it is open
  QAction* m_clearSkippedAction = nullptr;
  QAction* m_hitsAction = nullptr;
  QAction* m_channelListsAction = nullptr;
  QAction* m_listenAction = nullptr;
  CHitsDlg* m_hitsWindow = nullptr;  // shows the session's hits; deleted before the session
  bool m_keepHits = false;  // [Options] KeepHits, as read at the start or last chosen
  HitsWindowSettings m_hitsWindowRead;  // as the settings held it when the hits window was made
  std::unique_ptr<StatusLine> m_statusLine;
  SearchSession m_session;
  // From the command line: remote control whatever the options say.
  std::optional<ProgramOptions::RemoteControl> m_remoteChoice;
  // Declared after the session, so it goes first: no remote command reaches a session that
  // is going away.
  std::unique_ptr<RemoteControl> m_remote;
  // The frequency last shown (nothing before the first tuning).
  std::optional<std::int32_t> m_shownFrequency;
  // A remote hold level not yet saved; saved when the window ends.
  bool m_optionsUnsaved = false;

  // The settings' choice of range or list; --channels stands in for it for this run only.
  ChannelListChoice m_listChoice;
  std::optional<std::string> m_channelsArgument;
  ListenChoice m_listenChoice;
  bool m_listenArgument = false;  // --listen
  // The folder --record chose for this run (goes before RecordDir), empty without one.
  QString m_recordDirArgument;
  RecordOptions m_recordOptions;  // as [Options] keeps them

  bool m_initialised = false;
  bool m_destroyed = false;
};

}  // namespace velmora
