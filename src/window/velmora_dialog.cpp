// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/velmora_dialog.h"

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QHostAddress>
#include <QPushButton>
#include <QShowEvent>
#include <iostream>
#include <utility>

#include "build_info.h"
#include "channel_list_window/channel_lists_dialog.h"
#include "fonts/dialog_fonts.h"
#include "hits/kept_hits.h"
#include "hits_window/hits_dialog.h"
#include "options_window/search_options_dialog.h"
#include "settings/hits_settings.h"
#include "settings/search_options_store.h"
#include "settings/settings_store.h"
#include "window/about_dialog.h"
#include "window/app_icon.h"
#include "window/context_menu_key.h"
#include "window/dialog_controls.h"
#include "window/dialog_template.h"
#include "window/remote_control.h"
#include "window/display_announcer.h"
#include "window/display_glyphs.h"
#include "window/level_bar.h"
#include "window/resource_ids.h"
#include "window/search_window_accessibility.h"
#include "window/status_line.h"

namespace velmora {
namespace {

// Runs the search window: it builds the controls from the template, passes the user's commands to
// the search session and shows what the session reports back. The first show loads the stored
// settings and only then starts the session and the remote control. OnDestroy() ends all that
// once, from done() or the destructor, and sets m_destroyed, which handlers check before they act,
// above all after a nested dialog returns. The button of the running direction is held down by the
// window itself, with an event filter and queued calls restoring it after Qt lets it up.
template <typename Widget>
Widget* Control(const QWidget& window, const char* name) {
  return window.findChild<Widget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// The palette the running direction's button is held down in: the window's button colours the
// other way round, its text colour for the face, so it stands out as far as the buttons' text
// does on any desktop. A style's own "down" face barely differs from a button that is up (about
// 1.2:1 under Fusion, light or dark) and not at all where the buttons are black already, as on
// high-contrast desktops.
QPalette HeldButtonPalette(const QPalette& window) {
  // Only these two roles are set; a button given this palette takes the other roles from the
  // window as before.
  QPalette held;
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    held.setBrush(group, QPalette::Button, window.brush(group, QPalette::ButtonText));
    held.setBrush(group, QPalette::ButtonText, window.brush(group, QPalette::Button));
  }
  return held;
}

}  // namespace

// Builds the window but reads no settings and starts nothing; that waits for the first show.
// RemoteControl only stores the reference to the window here, which is still being built.
CVelmoraDlg::CVelmoraDlg(ReceiverLink& receiver, CaptureSourceFactory captureSources,
                         SettingsStore& settings, const ProgramOptions& options, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_settings(settings),
      m_hIcon(AppIcon()),
      m_session(*this, receiver, std::move(captureSources), options, this),
      m_remoteChoice(options.remoteControl),
      m_remote(std::make_unique<RemoteControl>(*this)),
      m_channelsArgument(options.channelList),
      m_listenArgument(options.listen),
      m_recordDirArgument(options.recordDir ? QFile::decodeName(QByteArray::fromStdString(*options.recordDir)) : QString()) {
  // Installed before the window can be asked for its accessible interface, so that the factory
  // gets to answer.
  InstallSearchWindowAccessibility();
  InstallShiftF10ContextMenu();
  setObjectName(QStringLiteral("IDD_VELMORA_DIALOG"));
  setWindowTitle(QString::fromUtf8(kSearchDialogCaptionStart) + QLatin1Char(' ') +
                 QString::fromUtf8(build::kAuthorCredit));
  setFont(DialogFont());
  // The font must be set before this, since dialog units are measured from it and every size below
  // follows from them.
  const DialogUnitConverter units(BaseUnitsOf(font()));
  setFixedSize(units.ToPixels(kSearchDialogWidthDlu, kSearchDialogHeightDlu));
  // The order matters: the spoken names and the lookups below find the controls by object name,
  // and several of the pointers found are used without a null check.
  BuildControls(*this, kSearchDialogControls, units);
  MakeControlsSpeak(*this);

  m_status = Control<QLabel>(*this, "IDC_STATUS");
  m_statusLine = std::make_unique<StatusLine>(*m_status);
  m_levelBar = Control<LevelBar>(*this, "IDC_LEVEL");
  m_freqDisplay = Control<QLabel>(*this, "IDC_FREQ_DISPLAY");
  // A label whose size may change asks the window for a new layout with every new text; the
  // display shows a new number at every step and keeps the template's size.
  m_freqDisplay->setFixedSize(m_freqDisplay->size());
  m_announcer = new DisplayAnnouncer(*m_freqDisplay, this);
  new DisplayGlyphs(*m_freqDisplay, this);
  m_searchUp = Control<QPushButton>(*this, "IDC_SEARCH_UP");
  m_searchDown = Control<QPushButton>(*this, "IDC_SEARCH_DOWN");
  for (QPushButton* button : {m_searchUp, m_searchDown}) {
    button->installEventFilter(this);
    // Queued, so that it runs after the button has finished its own handling of the release; a
    // direct call could be undone by what the button does next.
    connect(button, &QPushButton::released, this, &CVelmoraDlg::HoldRunningButton, Qt::QueuedConnection);
  }
  m_editStart = Control<QLineEdit>(*this, "IDC_FREQ_START");
  m_editEnd = Control<QLineEdit>(*this, "IDC_FREQ_END");
  m_editStep = Control<QLineEdit>(*this, "IDC_FREQ_STEP");
  m_editCurrent = Control<QLineEdit>(*this, "IDC_FREQ_CURRENT");

  BuildContextMenu();
  ConnectButtons();
}

// After done() the OnDestroy() call here returns at once, so nothing is saved twice.
CVelmoraDlg::~CVelmoraDlg() {
  // The window may go away without having ended (the program quitting); the capture must still
  // stop and the fields still be saved.
  OnDestroy();
  // Its table follows the session's hits, which go away before the children do.
  delete m_hitsWindow;
  m_hitsWindow = nullptr;
}

void CVelmoraDlg::BuildContextMenu() {
  // Makes an action and adds it to the window. The context menu lists the window's actions in the
  // order they were added, so the order of these calls is the order of the menu.
  const auto item = [this](const char* text, const char* name, void (CVelmoraDlg::*handler)()) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    addAction(action);
    return action;
  };
  m_skipAction = item(kSkipFrequencyMenuText, "IDM_SKIP_FREQUENCY", &CVelmoraDlg::OnSkipFrequency);
  m_clearSkippedAction = item(kClearSkippedMenuText, "IDM_CLEAR_SKIPPED", &CVelmoraDlg::OnClearSkipped);
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  addAction(separator);
  m_optionsAction = item(kSearchOptionsMenuText, "IDM_SEARCH_OPTIONS", &CVelmoraDlg::OnSearchOptions);
  m_hitsAction = item(kSearchHitsMenuText, "IDM_SEARCH_HITS", &CVelmoraDlg::OnSearchHits);
  m_channelListsAction = item(kChannelListsMenuText, "IDM_CHANNEL_LISTS", &CVelmoraDlg::OnChannelLists);
  // Not made through item(), whose handlers take no argument: OnListen() needs the checked state.
  m_listenAction = new QAction(QString::fromUtf8(kListenMenuText), this);
  m_listenAction->setObjectName(QStringLiteral("IDM_LISTEN"));
  m_listenAction->setCheckable(true);
  // triggered, not toggled: the setChecked() in ApplyListenChoice() then only moves the tick and
  // does not call OnListen() again.
  connect(m_listenAction, &QAction::triggered, this, &CVelmoraDlg::OnListen);
  addAction(m_listenAction);
  // Linux leaves the window menu to the window manager, so the About item sits in the
  // window's context menu instead.
  m_aboutAction = item(kAboutMenuText, "IDM_ABOUTBOX", &CVelmoraDlg::OnAbout);
  m_aboutAction->setData(IDM_ABOUTBOX);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CVelmoraDlg::ConnectButtons() {
  const auto connectButton = [this](const char* name, void (CVelmoraDlg::*handler)()) {
    connect(Control<QPushButton>(*this, name), &QPushButton::clicked, this, handler);
  };
  connectButton("IDC_PROCESS", &CVelmoraDlg::OnProcess);
  connectButton("IDC_SEARCH_UP", &CVelmoraDlg::OnSearchUp);
  connectButton("IDC_SEARCH_DOWN", &CVelmoraDlg::OnSearchDown);
  connectButton("IDC_STOP", &CVelmoraDlg::OnStop);
  connectButton("IDC_TUNE_DOWN", &CVelmoraDlg::OnTuneDown);
  connectButton("IDC_TUNE_UP", &CVelmoraDlg::OnTuneUp);
  connectButton("IDC_ABOUT", &CVelmoraDlg::OnAbout);
}

void CVelmoraDlg::showEvent(QShowEvent* event) {
  // A spontaneous show comes from the window system, as when a minimised window is restored, and
  // is no reason to load the settings.
  if (!m_initialised && !event->spontaneous()) OnInitDialog();
  QDialog::showEvent(event);
}

void CVelmoraDlg::OnInitDialog() {
  m_initialised = true;
  UpdateData(false);  // the constructor's defaults
  setWindowIcon(m_hIcon);

  // Reads the texts back as the fields hold them, since a line edit may alter what it is given,
  // for example cut it at its maximum length.
  UpdateData(true);
  const StoredFields stored =
      m_settings.Read(StoredFields{m_strStart, m_strCurrent, m_strEnd, m_strStep});
  m_strStart = stored.start;
  m_strCurrent = stored.current;
  m_strEnd = stored.end;
  m_strStep = stored.step;
  UpdateData(false);
  m_session.SetOptions(ReadSearchOptions(m_settings));
  m_session.SetPriorityEveryS(ReadPriorityEveryS(m_settings));
  m_listChoice = ReadChannelListChoice(m_settings);
  // Needs m_listChoice as just read; a list given as an argument goes before it.
  ApplyChannelListChoice();
  m_listenChoice = ReadListenChoice(m_settings);
  ApplyListenChoice();
  m_keepHits = ReadKeepHits(m_settings);
  if (m_keepHits) m_session.KeepHits(KeptHitsPath(QCoreApplication::applicationName()));
  m_recordOptions = ReadRecordOptions(m_settings);
  ApplyRecordOptions();

  // The range comes first, because QProgressBar ignores a value outside the range it has at that
  // moment.
  m_levelBar->setRange(0, kLevelRange);
  m_levelBar->setValue(0);
  m_levelBar->SetHoldLevel(Options().holdLevel);

  m_freqDisplay->setFont(DisplayFont());

  // The search starts stopped (the controller is built that way).
  m_session.Start();
  // After the session's start, so a client's first command meets a running session.
  UpdateRemoteControl();

  // Start is disabled while a list is searched; Current is then the first field.
  (m_editStart->isEnabled() ? m_editStart : m_editCurrent)->setFocus(Qt::OtherFocusReason);
}

// The options window's limits are the recordings' own.
static_assert(kRecordPreRollDefaultMs == kDefaultRecordPreRollMs && kRecordPreRollMaxMs == kMaxRecordPreRollMs);
// Both sides define these numbers separately; changing one alone stops the build here.
static_assert(kRecordMinDefaultMs == kDefaultRecordMinMs && kRecordMinMaxMs == kMaxRecordMinMs);

void CVelmoraDlg::ApplyRecordOptions() {
  RecordingSettings settings;
  // Passed on in the file system's own encoding, the reverse of the decodeName() the constructor
  // applies to the directory argument.
  settings.dir = QFile::encodeName(m_recordOptions.dir).toStdString();
  settings.format = m_recordOptions.wav ? RecordingFormat::Wav : RecordingFormat::Flac;
  settings.preRollMs = m_recordOptions.preRollMs;
  settings.minMs = m_recordOptions.minMs;
  m_session.SetRecording(settings);
}

void CVelmoraDlg::ApplyChannelListChoice() {
  // The argument wins over the stored choice and its list is always searched. It is not written to
  // the settings here, so the stored choice survives the run.
  if (m_channelsArgument) {
    m_session.UseChannelList(QString::fromStdString(*m_channelsArgument), true);
  } else {
    m_session.UseChannelList(m_listChoice.path, m_listChoice.searchList);
  }
}

void CVelmoraDlg::ApplyListenChoice() {
  // The argument can only raise "off" to "while it holds": stored kOff with the argument gives
  // kHolds, stored kAlways stays kAlways with or without it, and stored kOff alone stays kOff.
  ListenWhen when = ListenWhen::kOff;
  if (m_listenChoice.when == ListenChoice::When::kAlways) {
    when = ListenWhen::kAlways;
  } else if (m_listenChoice.when == ListenChoice::When::kHolds || m_listenArgument) {
    when = ListenWhen::kHolds;
  }
  m_session.SetListening(when, m_listenChoice.output.toStdString());
  m_listenAction->setChecked(when != ListenWhen::kOff);
}

void CVelmoraDlg::OnListen(bool checked) {
  if (m_destroyed) return;
  // Unticking must clear the argument too, or ApplyListenChoice() would turn listening on again.
  // It also forgets kAlways: the next tick gives kHolds.
  if (!checked) {
    m_listenChoice.when = ListenChoice::When::kOff;
    m_listenArgument = false;
  } else if (m_listenChoice.when == ListenChoice::When::kOff) {
    m_listenChoice.when = ListenChoice::When::kHolds;
  }
  WriteListenChoice(m_settings, m_listenChoice);
  ApplyListenChoice();
}

void CVelmoraDlg::ShowListenTrouble(StatusTrouble trouble) { m_statusLine->SetListenTrouble(trouble); }

void CVelmoraDlg::ShowChannelList() {
  const ChannelListStanding& list = m_session.ChannelList();
  // The range's fields play no part while a list is searched; the tooltip says which list.
  const QString why = list.searched ? QStringLiteral("The search goes through the channel list %1")
                                          .arg(QDir::toNativeSeparators(list.path))
                                    : QString();
  // When no list is searched, `why` is empty, which takes the tooltip away again.
  for (QLineEdit* field : {m_editStart, m_editEnd, m_editStep}) {
    field->setEnabled(!list.searched);
    field->setToolTip(why);
  }
  // ">" and "<" tune the next and previous channel of a searched list, not a step of the range.
  for (const SpokenControl& control : kSearchWindowSpokenControls) {
    const bool up = qstrcmp(control.name, "IDC_TUNE_UP") == 0;
    if (!up && qstrcmp(control.name, "IDC_TUNE_DOWN") != 0) continue;
    const QString said = !list.searched ? QString::fromUtf8(control.toolTip)
                         : up           ? QStringLiteral("Tune the next channel of the list")
                                        : QStringLiteral("Tune the previous channel of the list");
    auto* button = Control<QPushButton>(*this, control.name);
    button->setToolTip(said);
    button->setAccessibleName(list.searched ? said : QString::fromUtf8(control.spokenName));
  }
  m_statusLine->SetChannelListTrouble(m_session.ChannelListTrouble());
  // Asked again here because a new list may name the same frequency differently; ShowFrequency()
  // covers a change of frequency.
  m_statusLine->SetChannelName(m_shownFrequency ? m_session.ChannelName(*m_shownFrequency) : QString());
}

void CVelmoraDlg::OnDestroy() {
  // A window never shown has no loaded fields, so returning here keeps its empty or default texts
  // from overwriting the stored ones.
  if (!m_initialised || m_destroyed) return;
  // Set before the steps below, so that a handler they reach already finds the window ended.
  m_destroyed = true;
  // No remote command after this; then a hold still running becomes a finished hit, and the
  // capture and the receiver link stop, so no level arrives and nothing is tuned after the save.
  m_remote->Stop();
  m_session.End();
  if (m_hitsWindow != nullptr) m_hitsWindow->hide();
  // Read only after the session has ended, so Current holds the last frequency shown.
  UpdateData(true);
  m_settings.Write(StoredFields{m_strStart, m_strCurrent, m_strEnd, m_strStep});
  SaveHitsWindowPlace();
  // Set by a remote change of the hold level, which is not saved when it happens.
  if (m_optionsUnsaved) SaveOptions();
}

void CVelmoraDlg::SaveHitsWindowPlace() {
  if (m_hitsWindow == nullptr) return;
  // Written only when the user put the window somewhere or exported: an untouched hits window
  // leaves the settings file as it was.
  HitsWindowSettings now{m_hitsWindow->GeometryToRemember(), m_hitsWindow->ExportFolder()};
  // A value equal to the one read at opening is blanked before writing. If the export folder was A
  // and still is, an empty folder goes to the settings, while a moved window still passes its new
  // geometry.
  if (now.geometry == m_hitsWindowRead.geometry) now.geometry.reset();
  if (now.exportFolder == m_hitsWindowRead.exportFolder) now.exportFolder.clear();
  WriteHitsWindowSettings(m_settings, now);
}

void CVelmoraDlg::done(int result) {
  // OK, Esc and the close button all come through done(), so the save happens whichever way the
  // dialog ends.
  OnDestroy();
  QDialog::done(result);
}

void CVelmoraDlg::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad's Enter carries KeypadModifier by itself and must still count as plain. With Shift
  // or Ctrl held, the key goes on to QDialog.
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
  if (enter && plain) {
    // No button is the default one: Enter presses the focused button, and in a field it ends
    // the window as accepted.
    QWidget* focus = focusWidget();
    if (auto* button = qobject_cast<QPushButton*>(focus)) {
      button->click();
      return;
    }
    if (qobject_cast<QLineEdit*>(focus) != nullptr) {
      accept();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

// True copies the fields into the members, false the members into the fields. No text is checked
// in either direction.
void CVelmoraDlg::UpdateData(bool saveAndValidate) {
  if (saveAndValidate) {
    m_strStart = m_editStart->text();
    m_strEnd = m_editEnd->text();
    m_strStep = m_editStep->text();
    m_strCurrent = m_editCurrent->text();
  } else {
    m_editStart->setText(m_strStart);
    m_editEnd->setText(m_strEnd);
    m_editStep->setText(m_strStep);
    m_editCurrent->setText(m_strCurrent);
  }
}

SearchFields CVelmoraDlg::ReadFields() {
  // Taken from the fields at each request, so what the user typed counts without any further step.
  UpdateData(true);
  return SearchFields{m_strStart.toStdU16String(), m_strEnd.toStdU16String(),
                      m_strStep.toStdU16String(), m_strCurrent.toStdU16String()};
}

void CVelmoraDlg::ShowLevel(std::int32_t level) { m_levelBar->ShowLevel(level); }

void CVelmoraDlg::ShowFrequency(std::int32_t frequencyKHz) {
  const QString text = QString::number(frequencyKHz);
  m_freqDisplay->setText(text);
  // Called once the label has its new text, with whether a search is running.
  m_announcer->FrequencyShown(m_session.State().mode != SearchMode::Stopped);
  // Current follows every step, so the next ReadFields() and the save at the end both start from
  // the frequency shown.
  m_editCurrent->setText(text);
  m_shownFrequency = frequencyKHz;
  // The search did not send it; the line says why the receiver stays where it was.
  m_statusLine->SetFrequencyInRange(InReceiverRange(frequencyKHz));
  m_statusLine->SetChannelName(m_session.ChannelName(frequencyKHz));
}

void CVelmoraDlg::ShowSoundInput(const QString& text, bool inputNotFound) {
  m_statusLine->SetSoundInput(text, inputNotFound);
}

void CVelmoraDlg::ShowSoundTrouble(SoundTrouble trouble) { m_statusLine->SetSoundTrouble(trouble); }

void CVelmoraDlg::ShowReceiverTrouble(StatusTrouble trouble) {
  m_statusLine->SetReceiverTrouble(trouble);
}

void CVelmoraDlg::ShowHitsFileWritable(bool writable) { m_statusLine->SetHitsFileWritable(writable); }
void CVelmoraDlg::ShowRecordingsWritable(bool writable) { m_statusLine->SetRecordingsWritable(writable); }

void CVelmoraDlg::ShowKeptHitsWritable(bool writable) {
  m_statusLine->SetKeptHitsWritable(writable);
  // The hits window exists only after it was first opened; OnSearchHits() gives it the present
  // state then.
  if (m_hitsWindow != nullptr) m_hitsWindow->SetKeptHitsTrouble(KeptHitsTroubleText());
}

QString CVelmoraDlg::KeptHitsTroubleText() const {
  if (m_session.KeptHitsWritable()) return QString();
  return tr("The hits cannot be kept in %1; standard error says why.")
      .arg(QDir::toNativeSeparators(m_session.KeptHitsPath()));
}

void CVelmoraDlg::OnKeepHits(bool keep) {
  if (m_destroyed) return;
  m_keepHits = keep;
  WriteKeepHits(m_settings, keep);
  m_session.KeepHits(keep ? KeptHitsPath(QCoreApplication::applicationName()) : QString());
  if (m_hitsWindow != nullptr) m_hitsWindow->SetKeptHitsTrouble(KeptHitsTroubleText());
}

void CVelmoraDlg::ShowSearchState(const SearchState& state) {
  const bool holds = state.phase == SearchPhase::Holding || state.phase == SearchPhase::HangTime;
  // HangTime is tested first because `holds` is true for it as well.
  m_levelBar->SetCue(state.phase == SearchPhase::HangTime ? LevelCue::HangTime
                     : holds                                    ? LevelCue::Holding
                                                                : LevelCue::None);
  QPushButton* running = state.mode == SearchMode::Up     ? m_searchUp
                         : state.mode == SearchMode::Down ? m_searchDown
                                                          : nullptr;
  // Entered only when the direction changes. From Up to Down the up button is released and the
  // down button held; from stepping to holding in the same direction neither is touched.
  if (running != m_heldButton) {
    QPushButton* released = m_heldButton;
    // Moved before the old button is let up, so a HoldRunningButton() call still in the queue acts
    // on the new button, or on none.
    m_heldButton = running;
    m_userPressesHeldButton = false;
    if (released != nullptr) {
      released->setDown(false);
      released->setPalette(QPalette());  // the window's again
      QAccessible::State pressed;
      // The event carries which states changed, not their new values, so `pressed` is true for a
      // release as well.
      pressed.pressed = true;
      QAccessibleStateChangeEvent event(released, pressed);
      QAccessible::updateAccessibility(&event);
    }
    if (running != nullptr) running->setPalette(HeldButtonPalette(palette()));
    HoldRunningButton();
  }
  m_announcer->StateChanged(StateDescription(state), state.mode != SearchMode::Stopped,
                            state.phase == SearchPhase::Stepping);
}

QString CVelmoraDlg::StateDescription(const SearchState& state) const {
  // Taken from the display, so the spoken frequency is the one on show.
  const QString frequency = m_freqDisplay->text();
  switch (state.phase) {
    case SearchPhase::Stepping:
      return state.mode == SearchMode::Down ? tr("Searching down") : tr("Searching up");
    case SearchPhase::Holding:
    case SearchPhase::HangTime:  // still the same hold: nothing new to tell
      return tr("Holding on %1 kHz").arg(frequency);
    case SearchPhase::Stopped:
      break;
  }
  return tr("Stopped");
}

void CVelmoraDlg::HoldRunningButton() {
  // Several queued calls can arrive for one event, and the search may have stopped meanwhile. A
  // null or already held button ends the call, so a screen reader is told of each change once.
  if (m_heldButton == nullptr || m_heldButton->isDown()) return;
  m_heldButton->setDown(true);
  QAccessible::State pressed;
  pressed.pressed = true;
  QAccessibleStateChangeEvent event(m_heldButton, pressed);
  QAccessible::updateAccessibility(&event);
}

bool CVelmoraDlg::eventFilter(QObject* watched, QEvent* event) {
  // Comes first, because the Esc case below depends on whether the user is pressing the button.
  if (watched == m_heldButton) TrackUserPress(*event);
  switch (event->type()) {
    case QEvent::KeyPress:
      // A button that is down takes Esc to let itself up; held by the window, not pressed by
      // the user, it lets Esc end the window as it always has.
      if (watched == m_heldButton && !m_userPressesHeldButton &&
          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Qt's button swallows Esc only while it is down. Let up here, it ignores the key, which
        // then reaches the dialog; the queued call holds the button again if the window stays
        // open.
        m_heldButton->setDown(false);
        QMetaObject::invokeMethod(this, &CVelmoraDlg::HoldRunningButton, Qt::QueuedConnection);
      }
      break;
    case QEvent::FocusOut:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
      // The button handles the event after this and may let itself up; hold it again after.
      if (watched == m_heldButton)
        QMetaObject::invokeMethod(this, &CVelmoraDlg::HoldRunningButton, Qt::QueuedConnection);
      break;
    default:
      break;
  }
  // The event is not consumed by the cases above, so the button still handles it.
  return QDialog::eventFilter(watched, event);
}

void CVelmoraDlg::TrackUserPress(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
      m_userPressesHeldButton = true;
      break;
    case QEvent::KeyPress: {
      const auto& key = static_cast<const QKeyEvent&>(event);
      // Space and Select are the keys that press a button. Auto-repeat is left out, since it
      // continues a press and does not begin one.
      if ((key.key() == Qt::Key_Space || key.key() == Qt::Key_Select) && !key.isAutoRepeat())
        m_userPressesHeldButton = true;
      break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::FocusOut:
      m_userPressesHeldButton = false;
      break;
    default:
      break;
  }
}

// These handlers serve the buttons and the remote control alike, so a change here reaches both.
void CVelmoraDlg::OnSearchUp() { m_session.OnSearchUp(); }
void CVelmoraDlg::OnSearchDown() { m_session.OnSearchDown(); }
void CVelmoraDlg::OnStop() { m_session.OnStop(); }
void CVelmoraDlg::OnTuneUp() { m_session.OnTuneUp(); }
void CVelmoraDlg::OnTuneDown() { m_session.OnTuneDown(); }

void CVelmoraDlg::OnProcess() { m_session.OnProcess(); }

void CVelmoraDlg::OnSearchHits() {
  if (m_destroyed) return;
  if (m_hitsWindow == nullptr) {
    m_hitsWindow = new CHitsDlg(m_session.Hits(), m_session.Writer(), this);
    connect(m_hitsWindow, &CHitsDlg::frequencyChosen, this, &CVelmoraDlg::OnHitChosen);
    // Kept as the baseline SaveHitsWindowPlace() compares with at the end.
    m_hitsWindowRead = ReadHitsWindowSettings(m_settings);
    if (m_hitsWindowRead.geometry) m_hitsWindow->SetRememberedGeometry(*m_hitsWindowRead.geometry);
    m_hitsWindow->SetExportFolder(m_hitsWindowRead.exportFolder);
    m_hitsWindow->SetKeepHits(m_keepHits);
    m_hitsWindow->SetKeptHitsTrouble(KeptHitsTroubleText());
    // Connected after SetKeepHits(), so that setting the window's initial state cannot come back
    // as a choice of the user and be written.
    connect(m_hitsWindow, &CHitsDlg::keepHitsChanged, this, &CVelmoraDlg::OnKeepHits);
    connect(m_hitsWindow, &CHitsDlg::addToChannelList, this, &CVelmoraDlg::OpenChannelLists);
  }
  m_hitsWindow->show();
  m_hitsWindow->raise();
  m_hitsWindow->activateWindow();
}

void CVelmoraDlg::OnHitChosen(std::int32_t frequencyKHz) {
  if (m_destroyed) return;
  m_session.TuneTo(frequencyKHz);
}

bool CVelmoraDlg::HitsFileWritable() const noexcept { return m_session.HitsFileWritable(); }
bool CVelmoraDlg::FileWritesEnded() const { return m_session.FileWritesEnded(); }

void CVelmoraDlg::OnSearchOptions() {
  CSearchOptionsDlg::MeasureHooks measure{[this] { return m_session.StartDelayMeasure(); },
                                          [this] { m_session.CancelDelayMeasure(); }};
  // The list files are read and written on the session's list worker, never here.
  CSearchOptionsDlg::ChannelListHooks lists;
  lists.folder = [this](std::function<void(const QString&, const QString&)> done) {
    // `done` is captured by value: the work is done on another thread and may finish after this
    // call has returned.
    m_session.ListFiles().MakeFolder(QCoreApplication::applicationName(),
                                     [done](const QString& folder, const std::optional<QString>& trouble) {
                                       done(folder, trouble.value_or(QString()));
                                     });
  };
  lists.importList = [this](const QString& from, std::function<void(const QString&, const QString&)> done) {
    // Two jobs in turn: the import needs the folder's path, which is known only when the first has
    // finished.
    m_session.ListFiles().MakeFolder(
        QCoreApplication::applicationName(), [this, from, done](const QString& folder, const std::optional<QString>&) {
          m_session.ListFiles().Import(from, folder, [done](const QString& savedTo, const std::optional<QString>& trouble) {
            done(savedTo, trouble.value_or(QString()));
          });
        });
  };
  lists.exportList = [this](const QString& listPath, const QString& to, bool chirp, std::function<void(const QString&)> done) {
    m_session.ListFiles().Export(listPath, to, chirp ? ChannelListFormat::Chirp : ChannelListFormat::Own,
                                 [done](const std::optional<QString>& trouble) { done(trouble.value_or(QString())); });
  };
  // With --channels the window shows that list; choosing another one here replaces it.
  ChannelListChoice shown = m_listChoice;
  if (m_channelsArgument) shown = ChannelListChoice{true, QString::fromStdString(*m_channelsArgument)};
  CSearchOptionsDlg options(m_session.Options(), std::move(measure), shown, std::move(lists), this);
  options.AddRecordingRows(m_recordOptions, m_recordDirArgument);
  // Set only while exec() runs, so that measurement results and remote commands can reach the
  // dialog. It is cleared straight after, since the dialog is a local object.
  m_optionsWindow = &options;
  const int result = options.exec();
  m_optionsWindow = nullptr;
  // exec() runs its own event loop, in which the main window may have been ended; nothing may then
  // be changed or saved.
  if (result != QDialog::Accepted || m_destroyed) return;
  m_session.SetOptions(options.Options());
  m_levelBar->SetHoldLevel(Options().holdLevel);
  SaveOptions();
  UpdateRemoteControl();
  // Compared with what the dialog was given, not with m_listChoice: otherwise pressing OK with a
  // list from the argument would write that list over the stored choice.
  if (options.ListChoice() != shown) {
    m_listChoice = options.ListChoice();
    m_channelsArgument.reset();
    WriteChannelListChoice(m_settings, m_listChoice);
  }
  // Done without a changed choice too, so OK always hands the list to the session again.
  ApplyChannelListChoice();
  if (options.Recording() != m_recordOptions) {
    m_recordOptions = options.Recording();
    WriteRecordOptions(m_settings, m_recordOptions);
    ApplyRecordOptions();
  }
}

void CVelmoraDlg::OnChannelLists() { OpenChannelLists({}); }

void CVelmoraDlg::OpenChannelLists(const QList<int>& offeredKHz) {
  if (m_destroyed) return;
  const QString shown = m_channelsArgument ? QString::fromStdString(*m_channelsArgument) : m_listChoice.path;
  // Every file of it is read and written on the session's list worker, never here.
  CChannelListsDlg lists(m_session.ListFiles(), QCoreApplication::applicationName(), shown, {}, this);
  lists.OfferFrequencies(offeredKHz);
  if (lists.exec() != QDialog::Accepted || m_destroyed || shown.isEmpty()) return;
  const QString now = lists.PathNow(shown);
  // A deleted list keeps its path: reading it again says it is gone.
  if (!now.isEmpty() && now != shown) {
    // A renamed list is followed where its path came from. If it came from the argument, only that
    // changes and the settings stay untouched; otherwise the new path is stored.
    if (m_channelsArgument) {
      m_channelsArgument = now.toStdString();
    } else {
      m_listChoice.path = now;
      WriteChannelListChoice(m_settings, m_listChoice);
    }
  }
  // The session gets the list again when its path changed or its file was rewritten in place;
  // otherwise its search is left alone.
  if (now != shown || lists.Rewritten(shown)) ApplyChannelListChoice();
}

void CVelmoraDlg::OnDelayMeasured(const DelayMeasureResult& result) {
  if (m_optionsWindow != nullptr) m_optionsWindow->OnDelayMeasured(result);
}

void CVelmoraDlg::OnSkipFrequency() {
  // Nothing is written when the session skipped nothing.
  if (m_session.SkipCurrent()) SaveOptions();
}

void CVelmoraDlg::OnClearSkipped() {
  m_session.ClearSkipped();
  SaveOptions();
}

void CVelmoraDlg::SaveOptions() {
  // Writes the session's whole options, so a remote hold level still waiting to be saved goes
  // along, and the flag can be cleared.
  WriteSearchOptions(m_settings, m_session.Options());
  m_optionsUnsaved = false;
}

const RemoteControl* CVelmoraDlg::Remote() const noexcept {
  return m_remote->Running() ? m_remote.get() : nullptr;
}

void CVelmoraDlg::UpdateRemoteControl() {
  if (m_destroyed) return;
  // Either the argument or the option is enough: the server stops only when both are absent, so
  // clearing the option does not end one asked for by argument.
  if (!m_remoteChoice && !m_session.Options().remoteControl) {
    m_remote->Stop();
    return;
  }
  RigctlServerOptions server;
  if (m_remoteChoice) {
    server.port = m_remoteChoice->port;
    // An empty address leaves the server's default in place.
    if (!m_remoteChoice->listenAddress.empty())
      server.listenAddress = QHostAddress(QString::fromStdString(m_remoteChoice->listenAddress));
  }
  // Said on stderr; the window goes on without it, and the options window's OK tries again.
  m_remote->Start(server, std::cerr);
}

void CVelmoraDlg::AfterRemoteCommand() {
  // Acts only when the two disagree: the dialog still shows a measurement the session no longer
  // runs, because the remote command ended it.
  if (m_optionsWindow != nullptr && m_optionsWindow->Measuring() && !m_session.MeasuringDelay())
    m_optionsWindow->OnDelayMeasureStopped();
}

void CVelmoraDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

}  // namespace velmora
