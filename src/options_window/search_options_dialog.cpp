// SPDX-License-Identifier: GPL-3.0-or-later
#include "options_window/search_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "fonts/dialog_fonts.h"
#include "options_window/range_spin_box.h"
#include "settings/search_options_store.h"

namespace velmora {
namespace {

// Builds a modal dialog for the search settings and hands the edited values back through
// Options(), ListChoice() and Recording(), leaving the caller to apply them. The first constructor
// makes the basic rows; the channel list rows come from the second one and the recording rows from
// AddRecordingRows, so m_searchIn or m_recordDir being null means that those rows were not added.
// Work outside the window goes through hooks whose answers may come after it has closed, hence the
// QPointer in their callbacks. A measurement runs from OnMeasure until a result, a stop or done()
// clears m_measuring.
RangeSpinBox* NumberBox(const char* name, int maximum, int value, const QString& suffix, QWidget* parent) {
  auto* box = new RangeSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  // The range goes in before the value: a spin box starts out with 0 to 99, so a value of 500 set
  // first would be cut to 99.
  box->setRange(0, maximum);
  box->setValue(value);
  box->setSuffix(suffix);
  box->setAccelerated(true);
  return box;
}

// Gives `box` its range ("0 to 32767") as its accessible description, and a line under it, a
// row of `form` of its own that is hidden until needed, which says the range once a number typed
// went past the highest. The line goes once the value is another one.
void SayRange(QFormLayout& form, RangeSpinBox& box, const QString& range, QWidget* parent) {
  box.setAccessibleDescription(range);
  auto* note = new QLabel(CSearchOptionsDlg::tr("%1 (set to the highest)").arg(range), parent);
  note->setObjectName(box.objectName() + QStringLiteral("_RANGE"));
  note->setWordWrap(true);
  // Hidden explicitly, so that showing the dialog does not show it too; while hidden, the row
  // takes no room in the form.
  note->hide();
  form.addRow(QString(), note);
  // Runs from RangeSpinBox::validate, before the box takes the new value. The plain pointer holds
  // because box and note have the same parent and go with it.
  box.SetPastHighest([note] { note->show(); });
  // Reaching the highest leaves the note as it is, because the correction itself sets that value;
  // going from 32767 to 32766 hides it. Stepping up to the highest with the arrows does not show
  // it.
  QObject::connect(&box, &QSpinBox::valueChanged, note, [&box, note](int value) {
    if (value != box.maximum()) note->hide();
  });
}

// The first entry of a skipped list that ParseFrequencyList turned down, or an empty text when
// each entry is a frequency on its own (then the list is too long).
QString FirstBadEntry(const QString& list) {
  // Entries are parsed one at a time so that the message can name one: if "abc" is turned down in
  // "433010,abc,xyz", the result is "abc" and "xyz" is not looked at.
  for (const QString& item : list.split(QLatin1Char(','))) {
    if (!ParseFrequencyList(item)) return item.trimmed();
  }
  return QString();
}

}  // namespace

// Makes the rows that do not depend on a channel list or recording, filled from `options`. The
// text of m_skipped is set before its signal is connected, so OnSkippedEdited does not run during
// construction, when m_buttons is not made yet. The functions in `measure` may be empty; they are
// tested before they are called.
CSearchOptionsDlg::CSearchOptionsDlg(const SearchOptions& options, MeasureHooks measure, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_skippedFrequencies(options.skippedFrequencies),
      m_hooks(std::move(measure)) {
  setObjectName(QStringLiteral("IDD_SEARCH_OPTIONS"));
  setWindowTitle(tr("Search options"));
  // Set before the child widgets are made, so that a width taken from their font metrics, such as
  // that of m_skipped, is measured in this font.
  setFont(DialogFont());
  setModal(true);

  m_holdLevel = NumberBox("IDC_HOLD_LEVEL", kMaxHoldLevel, options.holdLevel, QString(), this);
  m_holdLevel->setToolTip(tr("A block whose peak is above this level holds the search"));
  m_hangTime = NumberBox("IDC_HANG_TIME", kMaxHangTimeMs, options.hangTimeMs, tr(" ms"), this);
  // Only the arrows move by kBlockMs; a number between two such steps can still be typed.
  m_hangTime->setSingleStep(kBlockMs);
  m_hangTime->setToolTip(tr("After the level drops, stay this long before stepping on"));
  m_longestHold = NumberBox("IDC_LONGEST_HOLD", kMaxLongestHoldS, options.longestHoldS, tr(" s"), this);
  // Shown in place of the number when the box is at its lowest value, 0; value() still gives 0.
  m_longestHold->setSpecialValueText(tr("No limit"));
  m_longestHold->setToolTip(tr("After holding this long on one frequency, step on even while loud"));
  m_stepTime = new QComboBox(this);
  m_stepTime->setObjectName(QStringLiteral("IDC_STEP_TIME"));
  // Each entry carries its milliseconds as item data, which Options() reads back, so the text can
  // change freely. The division drops the fraction: an entry of 30 ms would read 33 steps a
  // second.
  for (const std::int32_t ms : {kBlockMs, kHalfStepTimeMs, kQuarterStepTimeMs}) {
    m_stepTime->addItem(tr("%1 ms (%2 steps a second)").arg(ms).arg(1000 / ms), ms);
  }
  // ValidStepTimeMs has to return one of the three times above: findData gives -1 for any other,
  // which would leave nothing chosen and make Options() return a step time of 0.
  m_stepTime->setCurrentIndex(m_stepTime->findData(ValidStepTimeMs(options.stepTimeMs)));
  m_stepTime->setToolTip(tr("How long the search listens to each frequency; below 100 ms set the receiver's delay"));
  m_skipped = new QLineEdit(FormatFrequencyList(options.skippedFrequencies), this);
  m_skipped->setObjectName(QStringLiteral("IDC_SKIPPED_FREQUENCIES"));
  m_skipped->setPlaceholderText(tr("kHz, separated by commas"));
  m_skipped->setToolTip(tr("The search's own steps never land on these frequencies"));
  m_skipped->setMinimumWidth(m_skipped->fontMetrics().horizontalAdvance(QStringLiteral("433010,433020,433030,433040")));

  m_receiverDelay = NumberBox("IDC_RECEIVER_DELAY", kMaxReceiverDelayMs, options.receiverDelayMs, tr(" ms"), this);
  m_receiverDelay->setSingleStep(10);
  m_receiverDelay->setToolTip(tr("How long after a tuning the receiver's audio is that frequency's"));

  auto* form = new QFormLayout;
  // Kept so that AddChannelListRows and AddRecordingRows can append their rows to the same form
  // later.
  m_form = form;
  form->addRow(tr("&Hold level:"), m_holdLevel);
  // SayRange appends its note at the form's end, so it has to be called right after the row of its
  // box, before the next row is added.
  SayRange(*form, *m_holdLevel, tr("0 to %1").arg(kMaxHoldLevel), this);
  form->addRow(tr("Hang &time:"), m_hangTime);
  SayRange(*form, *m_hangTime, tr("0 to %1 ms").arg(kMaxHangTimeMs), this);
  form->addRow(tr("&Longest hold:"), m_longestHold);
  SayRange(*form, *m_longestHold, tr("0 (no limit) to %1 s").arg(kMaxLongestHoldS), this);
  form->addRow(tr("Ste&p time:"), m_stepTime);
  form->addRow(tr("&Skipped frequencies:"), m_skipped);
  m_skippedNote = new QLabel(this);
  m_skippedNote->setObjectName(QStringLiteral("IDC_SKIPPED_FREQUENCIES_NOTE"));
  m_skippedNote->setWordWrap(true);
  m_skippedNote->hide();
  // OnSkippedEdited has not run for the text the dialog opens with, so the note for a full list is
  // set here. It shows at exactly the limit too.
  if (options.skippedFrequencies.size() >= kMaxSkippedFrequencies) {
    m_skippedNote->setText(SkippedLimitText());
    m_skippedNote->show();
  }
  form->addRow(QString(), m_skippedNote);
  m_measure = new QPushButton(tr("&Measure"), this);
  m_measure->setObjectName(QStringLiteral("IDC_MEASURE"));
  // Push buttons in a dialog are auto default buttons unless told otherwise; this leaves the Enter
  // key to OK.
  m_measure->setAutoDefault(false);
  m_measure->setToolTip(tr("While the search holds on a live channel: tune away and back three times and time the level's return"));
  m_measure->setEnabled(static_cast<bool>(m_hooks.start));
  connect(m_measure, &QPushButton::clicked, this, &CSearchOptionsDlg::OnMeasure);
  auto* delayRow = new QHBoxLayout;
  delayRow->addWidget(m_receiverDelay, 1);
  delayRow->addWidget(m_measure);
  form->addRow(tr("Receiver &delay:"), delayRow);
  SayRange(*form, *m_receiverDelay, tr("0 to %1 ms").arg(kMaxReceiverDelayMs), this);
  m_measureStatus = new QLabel(this);
  m_measureStatus->setObjectName(QStringLiteral("IDC_MEASURE_STATUS"));
  m_measureStatus->setWordWrap(true);
  form->addRow(QString(), m_measureStatus);
  // A form links a label to its field by itself only when the field is a widget. This field is a
  // layout, so the label's shortcut needs the link made by hand.
  static_cast<QLabel*>(form->labelForField(delayRow))->setBuddy(m_receiverDelay);
  m_remoteControl = new QCheckBox(tr("&Remote control (rigctl, 127.0.0.1 port 4532)"), this);
  m_remoteControl->setObjectName(QStringLiteral("IDC_REMOTE_CONTROL"));
  m_remoteControl->setChecked(options.remoteControl);
  m_remoteControl->setToolTip(tr("Programs that speak hamlib's rigctl protocol on this computer may tune the receiver and search"));
  form->addRow(QString(), m_remoteControl);

  m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("IDOK"));
  m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("IDCANCEL"));
  connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_skipped, &QLineEdit::textChanged, this, &CSearchOptionsDlg::OnSkippedEdited);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_buttons);
  // Ties the window to the size its layout asks for: it grows when a note is shown and shrinks
  // when the note goes, and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Adds the list rows below those of the first constructor. The hooks must be stored before
// AddChannelListRows runs, as it enables its buttons by which hooks are there.
CSearchOptionsDlg::CSearchOptionsDlg(const SearchOptions& options, MeasureHooks measure,
                                     const ChannelListChoice& list, ChannelListHooks listHooks, QWidget* parent)
    : CSearchOptionsDlg(options, std::move(measure), parent) {
  m_listHooks = std::move(listHooks);
  AddChannelListRows(list);
}

// Index 0 of m_searchIn is the range and 1 the channel list; ListChoice, OnSearchInChanged and the
// callbacks for choosing and importing rely on these numbers. The signals are connected once the
// fields are filled, so no slot runs while some of the rows are still to be made.
void CSearchOptionsDlg::AddChannelListRows(const ChannelListChoice& list) {
  m_searchIn = new QComboBox(this);
  m_searchIn->setObjectName(QStringLiteral("IDC_SEARCH_IN"));
  m_searchIn->addItem(tr("the range"));
  m_searchIn->addItem(tr("a channel list"));
  m_searchIn->setCurrentIndex(list.searchList ? 1 : 0);
  m_searchIn->setToolTip(tr("The range: Start, End and Step. A channel list: its enabled channels in the list's order"));
  m_listPath = new QLineEdit(list.path, this);
  m_listPath->setObjectName(QStringLiteral("IDC_CHANNEL_LIST"));
  m_listPath->setPlaceholderText(tr("a channel list file"));
  m_listPath->setMinimumWidth(m_listPath->fontMetrics().horizontalAdvance(QStringLiteral("~/.local/share/velmora/channels/air.csv")));
  // `usable` says whether the hooks behind the button were given. The slots call those hooks
  // without testing them, so the disabled button is what keeps an empty function from being
  // called.
  const auto button = [this](const QString& text, const char* name, const QString& tip, bool usable) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setToolTip(tip);
    b->setEnabled(usable);
    return b;
  };
  m_chooseList = button(tr("&Choose..."), "IDC_CHOOSE_LIST", tr("Choose a list in the channels folder, or any file"),
                        static_cast<bool>(m_listHooks.folder));
  m_importList = button(tr("&Import..."), "IDC_IMPORT_LIST",
                        tr("Import gqrx bookmarks, a CHIRP CSV or a plain list of frequencies into the channels folder"),
                        m_listHooks.folder && m_listHooks.importList);
  m_exportList = button(tr("E&xport..."), "IDC_EXPORT_LIST", tr("Write the chosen list in this program's format or as a CHIRP CSV"),
                        static_cast<bool>(m_listHooks.exportList));
  connect(m_chooseList, &QPushButton::clicked, this, &CSearchOptionsDlg::OnChooseList);
  connect(m_importList, &QPushButton::clicked, this, &CSearchOptionsDlg::OnImportList);
  connect(m_exportList, &QPushButton::clicked, this, &CSearchOptionsDlg::OnExportList);
  connect(m_searchIn, &QComboBox::currentIndexChanged, this, &CSearchOptionsDlg::OnSearchInChanged);
  connect(m_listPath, &QLineEdit::textChanged, this, &CSearchOptionsDlg::OnSearchInChanged);

  m_form->addRow(tr("Search &through:"), m_searchIn);
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(m_listPath, 1);
  listRow->addWidget(m_chooseList);
  m_form->addRow(tr("Channel &list:"), listRow);
  static_cast<QLabel*>(m_form->labelForField(listRow))->setBuddy(m_listPath);
  auto* fileRow = new QHBoxLayout;
  fileRow->addStretch(1);
  fileRow->addWidget(m_importList);
  fileRow->addWidget(m_exportList);
  m_form->addRow(QString(), fileRow);
  m_listStatus = new QLabel(this);
  m_listStatus->setObjectName(QStringLiteral("IDC_LIST_STATUS"));
  m_listStatus->setWordWrap(true);
  m_form->addRow(QString(), m_listStatus);
  // Settles OK from the start: a dialog opened on a channel list with an empty path begins with OK
  // disabled.
  OnSearchInChanged();
}

// Decides OK once the list rows exist, from both conditions together: the skipped text must parse,
// and a list search must have a path. OnSkippedEdited sets OK by the parse alone and then calls
// this, so editing that field cannot enable OK while the path is missing. Whether the file exists
// is not checked.
void CSearchOptionsDlg::OnSearchInChanged() {
  // A list search needs a list: OK waits for one.
  const bool listWithoutFile = m_searchIn->currentIndex() == 1 && m_listPath->text().trimmed().isEmpty();
  m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!listWithoutFile && ParseFrequencyList(m_skipped->text()).has_value());
}

// Gives the default choice when the list rows were not added. The path is returned even when the
// range is searched, so switching to the range does not lose it.
ChannelListChoice CSearchOptionsDlg::ListChoice() const {
  if (m_searchIn == nullptr) return {};
  return ChannelListChoice{m_searchIn->currentIndex() == 1, m_listPath->text().trimmed()};
}

void CSearchOptionsDlg::SayAboutList(const QString& text) { m_listStatus->setText(text); }

// Asks the hook for the channels folder and opens the file dialog from its answer. Trouble with
// the folder is shown but does not end the choice, unlike in OnImportList, which needs the folder
// to write to.
void CSearchOptionsDlg::OnChooseList() {
  QPointer<CSearchOptionsDlg> self(this);
  m_listHooks.folder([self](const QString& folder, const QString& trouble) {
    if (self == nullptr) return;
    if (!trouble.isEmpty()) self->SayAboutList(trouble);
    const QString current = self->m_listPath->text().trimmed();
    // A path already in the field decides where to start: "/lists/air.csv" opens "/lists". The
    // channels folder is used only when the field is empty.
    const QString start = current.isEmpty() ? folder : QFileInfo(current).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(self, tr("Channel list"), start,
                                                        tr("Channel lists (*.csv);;All files (*)"));
    // The file dialog runs an event loop of its own, so the window may have gone since the test
    // above. An empty name means the user cancelled.
    if (self == nullptr || chosen.isEmpty()) return;
    self->m_listPath->setText(QDir::toNativeSeparators(chosen));
    self->m_searchIn->setCurrentIndex(1);
  });
}

// Chains two hooks: `folder`, then `importList`, which answers with the path it saved to. An empty
// path means failure, and the reason is shown instead. The list field and the search choice change
// only on success.
void CSearchOptionsDlg::OnImportList() {
  const QString from = QFileDialog::getOpenFileName(this, tr("Import channels"), QDir::homePath(),
                                                    tr("Lists (*.csv *.txt);;All files (*)"));
  if (from.isEmpty()) return;
  QPointer<CSearchOptionsDlg> self(this);
  SayAboutList(tr("Importing..."));
  // The folder is made first; the import itself goes there.
  m_listHooks.folder([self, from](const QString&, const QString& trouble) {
    if (self == nullptr) return;
    if (!trouble.isEmpty()) {
      self->SayAboutList(trouble);
      return;
    }
    // The inner callback takes its own copy of `self` and tests it again, as the window can close
    // between the two answers.
    self->m_listHooks.importList(from, [self](const QString& savedTo, const QString& why) {
      if (self == nullptr) return;
      if (savedTo.isEmpty()) {
        self->SayAboutList(why);
        return;
      }
      self->m_listPath->setText(QDir::toNativeSeparators(savedTo));
      // An imported list is also switched to, so OK right after an import searches it.
      self->m_searchIn->setCurrentIndex(1);
      self->SayAboutList(tr("Imported as %1").arg(QDir::toNativeSeparators(savedTo)));
    });
  });
}

// Exports the file named in the field, whichever of range or list is chosen in m_searchIn. The
// hook answers with an empty text on success and a reason otherwise.
void CSearchOptionsDlg::OnExportList() {
  const QString listPath = m_listPath->text().trimmed();
  if (listPath.isEmpty()) {
    SayAboutList(tr("Choose a list to export first."));
    return;
  }
  // Receives the text of the filter the user picked. Both filters end in *.csv, so the file name
  // cannot tell the formats apart; comparing this with `chirp` does.
  QString filter;
  const QString own = tr("This program's list (*.csv)");
  const QString chirp = tr("CHIRP CSV (*.csv)");
  const QString to = QFileDialog::getSaveFileName(this, tr("Export channels"), QFileInfo(listPath).absolutePath(),
                                                  own + QStringLiteral(";;") + chirp, &filter);
  if (to.isEmpty()) return;
  QPointer<CSearchOptionsDlg> self(this);
  m_listHooks.exportList(listPath, to, filter == chirp, [self, to](const QString& why) {
    if (self == nullptr) return;
    self->SayAboutList(why.isEmpty() ? tr("Exported to %1").arg(QDir::toNativeSeparators(to)) : why);
  });
}

// Runs on every change of the text. A list that parses replaces m_skippedFrequencies; one that
// does not leaves the last good list there and disables OK, so the dialog cannot be accepted with
// a text that Options() would not reflect.
void CSearchOptionsDlg::OnSkippedEdited() {
  std::size_t given = 0;
  const std::optional<std::vector<std::int32_t>> parsed = ParseFrequencyList(m_skipped->text(), &given);
  if (parsed) m_skippedFrequencies = *parsed;
  m_buttons->button(QDialogButtonBox::Ok)->setEnabled(parsed.has_value());
  QString note;
  if (!parsed) {
    note = tr("\"%1\" is not a frequency in kHz").arg(FirstBadEntry(m_skipped->text()));
  } else if (given >= kMaxSkippedFrequencies) {
    // A list at its limit, or past it: what is beyond is not kept.
    note = SkippedLimitText();
  }
  // An empty note clears and hides the line, so it goes as soon as the text is good again.
  m_skippedNote->setText(note);
  m_skippedNote->setVisible(!note.isEmpty());
  m_skipped->setAccessibleDescription(note);
  if (m_searchIn != nullptr) OnSearchInChanged();
}

QString CSearchOptionsDlg::SkippedLimitText() {
  return tr("Only the first %1 frequencies are kept").arg(kMaxSkippedFrequencies);
}

// Starts one measurement at a time; the outcome comes later through OnDelayMeasured or
// OnDelayMeasureStopped. m_measuring is set only after start() has returned true, so the hook must
// not report from inside that call: the report would be ignored. When start() returns false, the
// button stays enabled for another try.
void CSearchOptionsDlg::OnMeasure() {
  if (m_measuring || !m_hooks.start) return;
  if (!m_hooks.start()) {
    m_measureStatus->setText(tr("Measure works while the search holds on a live channel."));
    return;
  }
  m_measuring = true;
  m_measure->setEnabled(false);
  m_measureStatus->setText(tr("Measuring..."));
}

// Drops a result that arrives when no measurement is running, such as one sent after a stop, so it
// cannot overwrite the field. Only a measured delay changes the field; both failures leave the
// number as it was and allow another try.
void CSearchOptionsDlg::OnDelayMeasured(const DelayMeasureResult& result) {
  if (!m_measuring) return;
  m_measuring = false;
  m_measure->setEnabled(true);
  if (result.measured) {
    m_receiverDelay->setValue(result.delayMs);
    m_measureStatus->setText(tr("Measured: %1 ms").arg(result.delayMs));
  } else if (result.tuningNotTaken) {
    // The level came and went with the receiver, not with its delay: no figure to offer.
    m_measureStatus->setText(tr("the receiver did not take a tuning: is it plugged in?"));
  } else {
    m_measureStatus->setText(tr("no level change: is the channel still on the air?"));
  }
}

// Ends the measurement without a figure: the delay field keeps its number and the button works
// again. It does not call the cancel hook, unlike done().
void CSearchOptionsDlg::OnDelayMeasureStopped() {
  if (!m_measuring) return;
  m_measuring = false;
  m_measure->setEnabled(true);
  m_measureStatus->setText(tr("Measure stopped by remote control."));
}

void CSearchOptionsDlg::done(int result) {
  // Cancel, Esc, the close box and OK all stop a measurement still running.
  if (m_measuring) {
    // Cleared before the hook is called, so that an answer sent from inside cancel() is ignored by
    // OnDelayMeasured and OnDelayMeasureStopped.
    m_measuring = false;
    if (m_hooks.cancel) m_hooks.cancel();
  }
  // Comes last because it hides the dialog and sends finished(), and accepted() or rejected();
  // their receivers then find the measurement already ended.
  QDialog::done(result);
}

// Call it at most once, as each call appends a new set of rows. `commandLineDir` only changes the
// tooltip: the field still shows and edits the folder in `options`. With an empty `chooseFolder`,
// Browse opens Qt's own folder dialog.
void CSearchOptionsDlg::AddRecordingRows(const RecordOptions& options, const QString& commandLineDir,
                                         FolderQuestion chooseFolder) {
  m_chooseRecordDir = std::move(chooseFolder);
  m_recordDir = new QLineEdit(options.dir, this);
  m_recordDir->setObjectName(QStringLiteral("IDC_RECORD_DIR"));
  m_recordDir->setPlaceholderText(tr("a folder; empty: hits are not recorded"));
  m_recordDir->setToolTip(commandLineDir.isEmpty()
                              ? tr("Each hit's audio goes into a file of its own, in a folder for each day")
                              : tr("For this run hits are recorded in %1 (--record)").arg(commandLineDir));
  // Made right after the field, so Tab goes from the field to it and on to the format.
  m_browseRecordDir = new QPushButton(tr("&Browse..."), this);
  m_browseRecordDir->setObjectName(QStringLiteral("IDC_BROWSE_RECORD_DIR"));
  m_browseRecordDir->setAutoDefault(false);
  m_browseRecordDir->setToolTip(tr("Choose the folder the recordings go into"));
  connect(m_browseRecordDir, &QPushButton::clicked, this, &CSearchOptionsDlg::OnBrowseRecordDir);
  m_recordFormat = new QComboBox(this);
  m_recordFormat->setObjectName(QStringLiteral("IDC_RECORD_FORMAT"));
  m_recordFormat->addItem(tr("FLAC"));
  m_recordFormat->addItem(tr("WAV"));
  // Recording() reads the format back by the same index, 1 for WAV, so the order of the two
  // entries has to stay.
  m_recordFormat->setCurrentIndex(options.wav ? 1 : 0);
  m_recordPreRoll = NumberBox("IDC_RECORD_PRE_ROLL", kRecordPreRollMaxMs, options.preRollMs, tr(" ms"), this);
  m_recordPreRoll->setSingleStep(100);
  m_recordPreRoll->setToolTip(tr("How much of the audio before a hit's first loud sound its file begins with"));
  m_recordMin = NumberBox("IDC_RECORD_MIN", kRecordMinMaxMs, options.minMs, tr(" ms"), this);
  m_recordMin->setSingleStep(100);
  m_recordMin->setToolTip(tr("Hits shorter than this are not kept"));
  auto* dirRow = new QHBoxLayout;
  dirRow->addWidget(m_recordDir, 1);
  dirRow->addWidget(m_browseRecordDir);
  m_form->addRow(tr("Rec&ord hits in:"), dirRow);
  static_cast<QLabel*>(m_form->labelForField(dirRow))->setBuddy(m_recordDir);
  m_form->addRow(tr("Recording &format:"), m_recordFormat);
  m_form->addRow(tr("Pr&e-roll:"), m_recordPreRoll);
  SayRange(*m_form, *m_recordPreRoll, tr("0 to %1 ms").arg(kRecordPreRollMaxMs), this);
  m_form->addRow(tr("Shortest hit &kept:"), m_recordMin);
  SayRange(*m_form, *m_recordMin, tr("0 to %1 ms").arg(kRecordMinMaxMs), this);
}

// Starts in the folder the field names, or in the home folder when it is empty. Cancelling leaves
// the field untouched.
void CSearchOptionsDlg::OnBrowseRecordDir() {
  const QString current = m_recordDir->text().trimmed();
  const QString start = current.isEmpty() ? QDir::homePath() : current;
  // The question runs an event loop of its own, in which the window may be ended.
  QPointer<CSearchOptionsDlg> self(this);
  const QString chosen = m_chooseRecordDir
                             ? m_chooseRecordDir(this, start)
                             : QFileDialog::getExistingDirectory(this, tr("Record hits in"), start);
  if (self == nullptr || chosen.isEmpty()) return;
  m_recordDir->setText(QDir::toNativeSeparators(chosen));
}

// Gives the default options when AddRecordingRows was not called. The values are passed by
// position, and the last two are both integers, so swapping pre-roll and shortest hit would
// compile unnoticed.
RecordOptions CSearchOptionsDlg::Recording() const {
  if (m_recordDir == nullptr) return {};
  return RecordOptions{m_recordDir->text().trimmed(), m_recordFormat->currentIndex() == 1, m_recordPreRoll->value(),
                       m_recordMin->value()};
}

// Reads the widgets as they are at the call, except for the skipped list, which comes from the
// last text that parsed. The channel list and recording settings are not part of this; they have
// ListChoice() and Recording().
SearchOptions CSearchOptionsDlg::Options() const {
  SearchOptions options;
  options.holdLevel = m_holdLevel->value();
  options.hangTimeMs = m_hangTime->value();
  options.longestHoldS = m_longestHold->value();
  options.skippedFrequencies = m_skippedFrequencies;
  options.receiverDelayMs = m_receiverDelay->value();
  options.remoteControl = m_remoteControl->isChecked();
  options.stepTimeMs = m_stepTime->currentData().toInt();
  return options;
}

}  // namespace velmora
