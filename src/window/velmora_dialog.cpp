// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/velmora_dialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/device_choice.h"
#include "hits/hit_csv_file.h"
#include "window/about_dialog.h"
#include "window/app_icon.h"
#include "build_info.h"
#include "app/command_line.h"
#include "window/dialog_controls.h"
#include "fonts/dialog_fonts.h"
#include "window/dialog_template.h"
#include "hits_window/hits_dialog.h"
#include "session/level_notification_queue.h"
#include "session/receiver_link.h"
#include "window/resource_ids.h"
#include "options_window/search_options_dialog.h"
#include "settings/search_options_store.h"
#include "window/search_window_accessibility.h"
#include "window/status_line.h"
#include "settings/settings_store.h"

namespace velmora {
namespace {

constexpr int kReceiverLookIntervalMs = 2000;
constexpr int kAudioSilenceMs = 1000;
// A new recording's first block can be late (an idle input wakes up slowly): until the first
// one, missing audio is said only once the recording has been going this long.
constexpr std::int64_t kFirstAudioGraceMs = 2000;

std::int64_t MonotonicNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

template <typename Widget>
Widget* Control(const QWidget& window, const char* name) {
  return window.findChild<Widget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> arguments;
  for (const QString& argument : QCoreApplication::arguments())
    arguments.push_back(argument.toStdString());
  return arguments;
}

}  // namespace

CVelmoraDlg::CVelmoraDlg(ReceiverLink& receiver, CaptureSourceFactory captureSources,
                         SettingsStore& settings, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_receiver(receiver),
      m_settings(settings),
      m_captureSources(std::move(captureSources)),
      m_hIcon(AppIcon()),
      m_search(*this, receiver) {
  InstallSearchWindowAccessibility();
  m_search.SetHoldListener(&m_hits);
  setObjectName(QStringLiteral("IDD_VELMORA_DIALOG"));
  setWindowTitle(QString::fromUtf8(kSearchDialogCaptionStart) + QLatin1Char(' ') +
                 QString::fromUtf8(build::kAuthorCredit));
  setFont(DialogFont());
  const DialogUnitConverter units(BaseUnitsOf(font()));
  setFixedSize(units.ToPixels(kSearchDialogWidthDlu, kSearchDialogHeightDlu));
  BuildControls(*this, kSearchDialogControls, units);
  MakeControlsSpeak(*this);

  m_status = Control<QLabel>(*this, "IDC_STATUS");
  m_statusLine = std::make_unique<StatusLine>(*m_status);
  m_levelBar = Control<QProgressBar>(*this, "IDC_LEVEL");
  m_freqDisplay = Control<QLabel>(*this, "IDC_FREQ_DISPLAY");
  m_editStart = Control<QLineEdit>(*this, "IDC_FREQ_START");
  m_editEnd = Control<QLineEdit>(*this, "IDC_FREQ_END");
  m_editStep = Control<QLineEdit>(*this, "IDC_FREQ_STEP");
  m_editCurrent = Control<QLineEdit>(*this, "IDC_FREQ_CURRENT");

  BuildContextMenu();

  m_levelQueue = new LevelNotificationQueue(this);
  connect(m_levelQueue, &LevelNotificationQueue::levelReady, this, &CVelmoraDlg::OnProcess);

  ConnectButtons();

  m_lookTimer.setInterval(kReceiverLookIntervalMs);
  connect(&m_lookTimer, &QTimer::timeout, this, &CVelmoraDlg::OnLookTimer);
  m_audioWatch.setSingleShot(true);
  connect(&m_audioWatch, &QTimer::timeout, this, &CVelmoraDlg::OnAudioSilent);
  m_receiver.SetListener(this);
}

CVelmoraDlg::~CVelmoraDlg() {
  // The window may go away without having ended (the program quitting); the capture must still
  // stop and the fields still be saved.
  OnDestroy();
  m_receiver.SetListener(nullptr);
  // Its table follows m_hits, which goes away before the children do.
  delete m_hitsWindow;
  m_hitsWindow = nullptr;
  m_search.SetHoldListener(nullptr);
}

void CVelmoraDlg::BuildContextMenu() {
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

LevelNotifyTarget CVelmoraDlg::LevelTarget() noexcept { return m_levelQueue->Target(); }

InputNoticeTarget CVelmoraDlg::ChosenInputTarget() noexcept {
  return InputNoticeTarget{&CVelmoraDlg::PostChosenInputAnswered, this};
}

void CVelmoraDlg::PostChosenInputAnswered(void* window) noexcept {
  // A queued call is never merged or dropped while the window lives; the capture posts none
  // once it has been stopped, which the window does before it goes.
  auto* self = static_cast<CVelmoraDlg*>(window);
  QMetaObject::invokeMethod(self, [self] { self->OnChosenInputAnswered(); }, Qt::QueuedConnection);
}

void CVelmoraDlg::OnChosenInputAnswered() {
  const ChosenInput input = ReadChosenInput(m_capture);
  if (input.answer == ChosenInputAnswer::kPending) return;
  const std::optional<std::string> description =
      input.answer == ChosenInputAnswer::kFound ? std::optional<std::string>(input.description)
                                                : std::nullopt;
  m_statusLine->SetSoundInput(QString::fromStdString(NamedInputStatusText(m_deviceId, description)),
                              !description);
}

void CVelmoraDlg::showEvent(QShowEvent* event) {
  if (!m_initialised && !event->spontaneous()) OnInitDialog();
  QDialog::showEvent(event);
}

void CVelmoraDlg::OnInitDialog() {
  m_initialised = true;
  UpdateData(false);  // the constructor's defaults
  setWindowIcon(m_hIcon);

  UpdateData(true);
  const StoredFields stored =
      m_settings.Read(StoredFields{m_strStart, m_strCurrent, m_strEnd, m_strStep});
  m_strStart = stored.start;
  m_strCurrent = stored.current;
  m_strEnd = stored.end;
  m_strStep = stored.step;
  UpdateData(false);
  m_search.SetOptions(ReadSearchOptions(m_settings));

  m_levelBar->setRange(0, kLevelRange);
  m_levelBar->setValue(0);

  m_freqDisplay->setFont(DisplayFont());

  const CaptureFormat format = MakeCaptureFormat();
  // The search starts stopped (the controller is built that way).
  const std::vector<std::string> arguments = CommandLineArguments();
  if (const std::optional<std::string> hitsPath = FindHitsFile(arguments)) {
    m_hitsFile = std::make_unique<HitCsvFile>(QString::fromStdString(*hitsPath), std::cerr);
    m_hitsFile->SetWritableChanged([this](bool writable) { m_statusLine->SetHitsFileWritable(writable); });
    m_hitsFile->CheckWritable();  // says so at once, not only at the first hit
    m_hits.AddObserver(m_hitsFile.get());
  }
  const DeviceChoice choice = ChooseDevice(InputChoiceArguments(arguments));
  m_deviceId = choice.deviceId;
  m_statusLine->SetSoundInput(QString::fromStdString(choice.statusText), false);
  m_captureStartedNs = MonotonicNowNs();
  StartCapture(format, LevelTarget(), m_capture, choice.deviceId,
               m_captureSources ? m_captureSources() : nullptr, ChosenInputTarget());
  m_audioWatch.start(kAudioSilenceMs);
  // The first look now, so a missing receiver shows before the first search.
  m_receiver.LookForReceiver();
  m_lookTimer.start();

  m_editStart->setFocus(Qt::OtherFocusReason);
}

void CVelmoraDlg::OnDestroy() {
  if (!m_initialised || m_destroyed) return;
  m_destroyed = true;
  m_search.OnWindowEnding();  // a hold still running becomes a finished hit
  if (m_hitsWindow != nullptr) m_hitsWindow->hide();
  m_lookTimer.stop();
  m_audioWatch.stop();
  // Stop first: once StopCapture returns no level can be posted to a window going away.
  StopCapture(m_capture);
  // Nothing reaches the receiver after the save: a tuning still waiting goes now or never. The
  // saved Current is the one shown either way.
  m_receiver.Stop();
  UpdateData(true);
  m_settings.Write(StoredFields{m_strStart, m_strCurrent, m_strEnd, m_strStep});
}

void CVelmoraDlg::done(int result) {
  OnDestroy();
  QDialog::done(result);
}

void CVelmoraDlg::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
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
  UpdateData(true);
  return SearchFields{m_strStart.toStdU16String(), m_strEnd.toStdU16String(),
                      m_strStep.toStdU16String(), m_strCurrent.toStdU16String()};
}

void CVelmoraDlg::ShowLevel(std::int32_t level) { m_levelBar->setValue(level); }

void CVelmoraDlg::ShowFrequency(std::int32_t frequencyKHz) {
  const QString text = QString::number(frequencyKHz);
  m_freqDisplay->setText(text);
  m_editCurrent->setText(text);
  // The search did not send it; the line says why the receiver stays where it was.
  m_statusLine->SetFrequencyInRange(InReceiverRange(frequencyKHz));
}

void CVelmoraDlg::OnSearchUp() { m_search.OnSearchUp(); }
void CVelmoraDlg::OnSearchDown() { m_search.OnSearchDown(); }
void CVelmoraDlg::OnStop() { m_search.OnStop(); }
void CVelmoraDlg::OnTuneUp() { m_search.OnTuneUp(); }
void CVelmoraDlg::OnTuneDown() { m_search.OnTuneDown(); }

void CVelmoraDlg::OnProcess() {
  // A level already queued when the window ended must not tune after the fields were saved.
  if (m_destroyed) return;
  // Every block recorded since the last wake-up, oldest first; the newest is the one judged,
  // so a window that fell behind catches up without a burst of steps.
  std::uint64_t skipped = 0;
  const std::size_t count =
      m_capture.blocks.ReadNewer(m_lastBlockSeen, m_newBlocks.data(), m_newBlocks.size(), skipped);
  m_lastBlockSeen += count + skipped;
  if (count == 0) return;  // already handled on an earlier wake-up
  const BlockRecord& newest = m_newBlocks[count - 1];
  m_firstBlockCame = true;
  m_audioWatch.start(kAudioSilenceMs);
  m_statusLine->SetSoundTrouble(SoundTrouble::None);
  // The receiver has not taken the last frequency yet: this block tells nothing about it.
  if (m_receiver.ExchangeInFlight()) {
    ShowLevel(newest.peak);
    return;
  }
  SearchBlock block{newest.sequence, newest.peak, newest.firstSampleNs, {}};
  std::copy(newest.slicePeaks.begin(), newest.slicePeaks.end(), block.slicePeaks.begin());
  m_search.OnProcess(block);
  if (m_hits.HasOngoing()) {
    if (const std::optional<Hold> hold = m_search.CurrentHold()) m_hits.UpdateOngoing(*hold);
  }
}

void CVelmoraDlg::OnSearchHits() {
  if (m_destroyed) return;
  if (m_hitsWindow == nullptr) {
    m_hitsWindow = new CHitsDlg(m_hits, this);
    connect(m_hitsWindow, &CHitsDlg::frequencyChosen, this, &CVelmoraDlg::OnHitChosen);
  }
  m_hitsWindow->show();
  m_hitsWindow->raise();
  m_hitsWindow->activateWindow();
}

void CVelmoraDlg::OnHitChosen(std::int32_t frequencyKHz) {
  if (m_destroyed) return;
  m_search.TuneTo(frequencyKHz);
}

bool CVelmoraDlg::HitsFileWritable() const noexcept {
  return m_hitsFile == nullptr || m_hitsFile->Writable();
}

void CVelmoraDlg::OnSearchOptions() {
  CSearchOptionsDlg::MeasureHooks measure{[this] { return m_search.StartDelayMeasure(*this); },
                                          [this] { m_search.CancelDelayMeasure(); }};
  CSearchOptionsDlg options(m_search.Options(), std::move(measure), this);
  m_optionsWindow = &options;
  const int result = options.exec();
  m_optionsWindow = nullptr;
  if (result != QDialog::Accepted || m_destroyed) return;
  m_search.SetOptions(options.Options());
  SaveOptions();
}

void CVelmoraDlg::OnDelayMeasured(const DelayMeasureResult& result) {
  if (m_optionsWindow != nullptr) m_optionsWindow->OnDelayMeasured(result);
}

void CVelmoraDlg::OnSkipFrequency() {
  if (m_search.SkipCurrent()) SaveOptions();
}

void CVelmoraDlg::OnClearSkipped() {
  m_search.ClearSkipped();
  SaveOptions();
}

void CVelmoraDlg::SaveOptions() { WriteSearchOptions(m_settings, m_search.Options()); }

void CVelmoraDlg::OnReceiverReport(const TuningReport& report) {
  if (m_destroyed) return;
  if (!report.look) {
    // When the write returned: where a late receiver's audio of this frequency begins.
    const auto returned = std::chrono::duration_cast<std::chrono::nanoseconds>(
        report.writeReturned.time_since_epoch());
    m_search.OnTuningReport(report.frequencyKHz, returned.count());
  }
  m_receiverTrouble.OnReport(report);
  m_statusLine->SetReceiverTrouble(m_receiverTrouble.Trouble());
}

void CVelmoraDlg::OnTuningOverdue() {
  if (m_destroyed) return;
  m_receiverTrouble.OnTuningOverdue();
  m_statusLine->SetReceiverTrouble(m_receiverTrouble.Trouble());
}

void CVelmoraDlg::OnLookTimer() {
  if (m_destroyed || m_search.Mode() != SearchMode::Stopped) return;
  m_receiver.LookForReceiver();
}

void CVelmoraDlg::OnAudioSilent() {
  if (m_destroyed) return;
  const bool unreachable = m_capture.server.load() == kServerUnreachable;
  if (!unreachable && !m_firstBlockCame) {
    // From when the server set the recording going; from the start when the source cannot tell.
    std::int64_t since = m_capture.recordingSinceNs.load();
    if (since == 0) since = m_captureStartedNs;
    const std::int64_t goingMs = (MonotonicNowNs() - since) / 1'000'000;
    if (goingMs < kFirstAudioGraceMs) {
      // Nothing is known to be wrong yet; a server that was away and is back no longer counts
      // as unreachable either.
      m_statusLine->SetSoundTrouble(SoundTrouble::None);
      m_audioWatch.start(static_cast<int>(kFirstAudioGraceMs - goingMs));
      return;
    }
  }
  m_statusLine->SetSoundTrouble(unreachable ? SoundTrouble::ServerUnreachable : SoundTrouble::NoAudio);
  m_audioWatch.start(kAudioSilenceMs);  // and again every second while the input stays silent
  // A bar left at the last loud level would look like a hold; this is no block, so the search
  // is left alone.
  m_levelBar->setValue(0);
}

void CVelmoraDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

}  // namespace velmora
