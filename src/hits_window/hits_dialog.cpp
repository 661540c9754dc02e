// SPDX-License-Identifier: GPL-3.0-or-later
#include "hits_window/hits_dialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <QScreen>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "hits/hit_csv_file.h"
#include "hits_window/hits_table_model.h"
#include "hits_window/hits_window_place.h"

namespace velmora {
namespace {

// How far a window manager may shift a window it is asked to put somewhere (its frame, its
// own placement rules) before that counts as the user having moved it.
constexpr int kPlacementSlackPixels = 32;

// The slack is inclusive and works in both directions: a difference of 32 pixels still counts as
// the same place, 33 does not.
bool Near(int a, int b) { return std::abs(a - b) <= kPlacementSlackPixels; }

// Builds what the two tables have in common; selection mode, widths of single columns and the
// first sort order are left to the caller. The model is set first, since the headers have no
// sections to size until there is one.
QTableView* MakeTable(QAbstractItemModel* model, const char* name, QWidget* parent) {
  auto* view = new QTableView(parent);
  view->setObjectName(QString::fromLatin1(name));
  view->setModel(model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setAlternatingRowColors(true);
  view->verticalHeader()->hide();
  // One line per row, sized from the font: measuring 100000 rows' contents would take long.
  view->setWordWrap(false);
  const QFontMetrics metrics(view->font());
  // The rows get a fixed height of one text line plus 6 pixels, so the view never has to ask a row
  // for its contents to lay it out.
  view->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
  view->horizontalHeader()->setDefaultSectionSize(metrics.horizontalAdvance(QStringLiteral("Highest peak")) + 24);
  view->horizontalHeader()->setStretchLastSection(true);
  // Turning sorting on sorts at once by whatever column the header points at, so the constructor
  // calls sortByColumn() on each table afterwards.
  view->setSortingEnabled(true);
  // Tab goes on to the buttons; the arrow keys move between rows.
  view->setTabKeyNavigation(false);
  return view;
}

// Auto-default is on by default for push buttons in a QDialog, and Enter would then press one of
// them. It is turned off so that Enter stays free for the hits table.
QPushButton* MakeButton(const QString& text, const char* name, QDialogButtonBox* box,
                        QDialogButtonBox::ButtonRole role) {
  QPushButton* button = box->addButton(text, role);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// Builds models, views, actions, buttons and layout in that order, then connects them and sets
// which columns show at first. The hits model has no rows at this point: it is filled when
// showEvent() attaches it to the tracker.
CHitsDlg::CHitsDlg(HitTracker& tracker, FileWriter& writer, QWidget* parent)
    : QDialog(parent, Qt::Window), m_tracker(tracker), m_writer(writer) {
  setObjectName(QStringLiteral("IDD_SEARCH_HITS"));
  setWindowTitle(tr("Search hits"));
  setModal(false);

  m_hitsModel = new HitsTableModel(tracker, this);
  m_sortedHits = new HitsSortModel(this);
  m_sortedHits->setSourceModel(m_hitsModel);
  m_summaryModel = new HitsSummaryModel(tracker, this);
  auto* sortedSummary = new QSortFilterProxyModel(this);
  sortedSummary->setSourceModel(m_summaryModel);
  // Sorts by the model's raw values, not its display text: as text, "10000" would come before
  // "9000".
  sortedSummary->setSortRole(Qt::UserRole);

  m_hitsView = MakeTable(m_sortedHits, "IDC_HITS_TABLE", this);
  m_hitsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_hitsView->setAccessibleName(tr("Hits"));
  // The sample has the same shape as the text HitTimeText() makes, so a full date and time fits
  // without being cut.
  m_hitsView->setColumnWidth(HitsTableModel::kBegan,
                             QFontMetrics(m_hitsView->font()).horizontalAdvance(QStringLiteral("2026-12-18 20:15:03")) + 24);
  // Newest first until the user sorts by another column.
  m_hitsView->sortByColumn(HitsTableModel::kBegan, Qt::DescendingOrder);
  m_summaryView = MakeTable(sortedSummary, "IDC_HITS_SUMMARY", this);
  m_summaryView->setSelectionMode(QAbstractItemView::SingleSelection);
  m_summaryView->setAccessibleName(tr("Per frequency"));
  m_summaryView->sortByColumn(HitsSummaryModel::kFrequency, Qt::AscendingOrder);

  auto* copyShortcut = new QAction(this);
  copyShortcut->setShortcut(QKeySequence::Copy);
  // Limited to the hits table and its children: with the focus elsewhere in the window, such as in
  // the summary table, the copy key does not copy hits.
  copyShortcut->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(copyShortcut, &QAction::triggered, this, &CHitsDlg::OnCopy);
  m_hitsView->addAction(copyShortcut);

  // Opt-in, so a context menu item: the window's controls and tab order stay as they are.
  m_keepAction = new QAction(tr("&Keep hits between runs"), this);
  m_keepAction->setObjectName(QStringLiteral("IDM_HITS_KEEP"));
  m_keepAction->setCheckable(true);
  // triggered() comes from the user's choice and not from setChecked(), so SetKeepHits() can
  // restore the setting without keepHitsChanged() being emitted. That is also why SetKeepHits()
  // has to show or hide the Run column itself.
  connect(m_keepAction, &QAction::triggered, this, [this](bool keep) {
    m_hitsView->setColumnHidden(HitsTableModel::kRun, !keep);
    Q_EMIT keepHitsChanged(keep);
  });
  addAction(m_keepAction);
  auto* toList = new QAction(tr("&Add to channel list..."), this);
  toList->setObjectName(QStringLiteral("IDM_HITS_TO_LIST"));
  connect(toList, &QAction::triggered, this, &CHitsDlg::OnAddToChannelList);
  addAction(toList);
  m_playAction = new QAction(tr("&Play recording"), this);
  m_playAction->setObjectName(QStringLiteral("IDM_HITS_PLAY"));
  connect(m_playAction, &QAction::triggered, this, &CHitsDlg::OnPlay);
  addAction(m_playAction);
  // The menu is built from the window's own actions in the order they were added. The copy
  // shortcut belongs to the table instead, so it is not in this menu.
  setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* buttons = new QDialogButtonBox(this);
  connect(MakeButton(tr("&Copy"), "IDC_HITS_COPY", buttons, QDialogButtonBox::ActionRole),
          &QPushButton::clicked, this, &CHitsDlg::OnCopy);
  connect(MakeButton(tr("&Export..."), "IDC_HITS_EXPORT", buttons, QDialogButtonBox::ActionRole),
          &QPushButton::clicked, this, &CHitsDlg::OnExport);
  m_play = MakeButton(tr("&Play"), "IDC_HITS_PLAY", buttons, QDialogButtonBox::ActionRole);
  m_play->setToolTip(tr("Open the row's recording with the desktop's player"));
  connect(m_play, &QPushButton::clicked, this, &CHitsDlg::OnPlay);
  connect(MakeButton(tr("C&lear"), "IDC_HITS_CLEAR", buttons, QDialogButtonBox::ResetRole),
          &QPushButton::clicked, this, &CHitsDlg::OnClear);
  // Close only hides the window: reject() leads to hideEvent(), which detaches the model from the
  // tracker, and the window can be shown again later.
  connect(MakeButton(tr("Close"), "IDC_HITS_CLOSE", buttons, QDialogButtonBox::RejectRole),
          &QPushButton::clicked, this, &QDialog::reject);

  auto* summaryLabel = new QLabel(tr("Per frequency:"), this);
  summaryLabel->setObjectName(QStringLiteral("IDC_HITS_SUMMARY_LABEL"));
  summaryLabel->setBuddy(m_summaryView);
  m_exportStatus = new QLabel(this);
  m_exportStatus->setObjectName(QStringLiteral("IDC_HITS_EXPORT_STATUS"));
  // Plain text, because paths and error messages are put in as they come: a file name holding
  // something like "<b>" must be shown and not taken as markup.
  m_exportStatus->setTextFormat(Qt::PlainText);
  m_exportStatus->setWordWrap(true);
  m_exportStatus->hide();
  m_keptStatus = new QLabel(this);
  m_keptStatus->setObjectName(QStringLiteral("IDC_HITS_KEPT_STATUS"));
  m_keptStatus->setTextFormat(Qt::PlainText);
  m_keptStatus->setWordWrap(true);
  m_keptStatus->hide();
  auto* layout = new QVBoxLayout(this);
  // Spare height is shared 3 to 2 between the hits and the summary; the labels and buttons keep
  // their own height.
  layout->addWidget(m_hitsView, 3);
  layout->addWidget(summaryLabel);
  layout->addWidget(m_summaryView, 2);
  layout->addWidget(m_exportStatus);
  layout->addWidget(m_keptStatus);
  layout->addWidget(buttons);

  connect(m_hitsView, &QAbstractItemView::doubleClicked, this, &CHitsDlg::OnActivated);
  // Enter is taken before the view sees it: the view's own "activated" also fires on a single
  // click under some desktop settings, and a click must not tune.
  m_hitsView->installEventFilter(this);
  // The order matters: ShowChannelColumns() asks the summary model whether a channel is named, so
  // the summary has to be rebuilt first or the columns would follow the old one.
  connect(m_hitsModel, &HitsTableModel::hitsChanged, this, [this] {
    m_summaryModel->Refresh();
    ShowChannelColumns();
    ShowRecordings();
  });
  // A recording that becomes known later is announced with dataChanged() alone, without
  // hitsChanged(), so Play needs this connection to become available for a row already current.
  connect(m_hitsModel, &QAbstractItemModel::dataChanged, this, &CHitsDlg::ShowRecordings);
  // The selection model is created by setModel() in MakeTable. Giving the view another model later
  // would replace it, and this connection would have to be made again.
  connect(m_hitsView->selectionModel(), &QItemSelectionModel::currentChanged, this, &CHitsDlg::ShowRecordings);
  ShowChannelColumns();
  ShowRecordings();
  m_hitsView->setColumnHidden(HitsTableModel::kRun, true);
  resize(560, 480);
}

// A model still attached emits hitsChanged() from its own destructor. Without the disconnect, the
// handler would run on a half-destroyed window and use views and models that may already be
// deleted.
CHitsDlg::~CHitsDlg() {
  // The model goes with the children, after this window's own parts; it must not call back.
  m_hitsModel->disconnect(this);
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. They are passed over, so the window is neither placed anew nor its model attached
// again.
void CHitsDlg::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    // Follow the tracker only while shown: a closed window costs the search nothing.
    m_hitsModel->SetAttached(true);
    // Placed before the dialog's own showEvent, which would centre it over the search window.
    PlaceForShow();
  }
  QDialog::showEvent(event);
}

// Compares the frame position and the window size, the same mix that PlaceForShow() stores, each
// of the four values on its own. Placed at x = 100, the window may stand at 130 and still count as
// unmoved; at 140 it was moved.
bool CHitsDlg::WherePlaced() const {
  if (!m_placed) return false;
  return Near(pos().x(), m_placed->x()) && Near(pos().y(), m_placed->y()) &&
         Near(width(), m_placed->width()) && Near(height(), m_placed->height());
}

// Tries three places in turn: where the user left the window, the remembered place, then beside
// the search window. A move by the user is noticed only here, at the next show, by comparing with
// the place given last time.
void CHitsDlg::PlaceForShow() {
  // m_placed is tested first because WherePlaced() also returns false when there was no placement
  // yet, which must not be taken for a move by the user.
  if (m_placed && !WherePlaced()) m_userPlaced = true;
  if (m_userPlaced) return;  // where the user left it this run

  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  // Frame position, window size: the frame is the window's plus what the search window's
  // decoration adds, the same for both.
  const QWidget* owner = parentWidget();
  const QRect ownerFrame = owner != nullptr ? owner->frameGeometry() : QRect();
  // Taken from the owner because this window may not have a frame yet. With the owner's frame
  // starting at (100, 100) and its contents at (108, 130), the left margin is 8 and the top margin
  // 30.
  const QMargins decoration =
      owner != nullptr ? QMargins(owner->geometry().left() - ownerFrame.left(), owner->geometry().top() - ownerFrame.top(),
                                  ownerFrame.right() - owner->geometry().right(),
                                  ownerFrame.bottom() - owner->geometry().bottom())
                       : QMargins();
  if (m_remembered) {
    // With margins of 8 at the left, right and bottom and 30 at the top, a remembered window of
    // 560 x 480 gives a frame of 576 x 518.
    const QRect frame(m_remembered->topLeft(), m_remembered->size().grownBy(decoration));
    const bool reachable = TitleBarOnAScreen(frame, screens);
    if (reachable) {
      move(m_remembered->topLeft());
      resize(m_remembered->size());
      // Counts as the user's own place, so later shows leave the window alone and
      // GeometryToRemember() hands the place on to the next run.
      m_userPlaced = true;
    }
    // The remembered place is tried once, whether it could be used or not. If no screen shows its
    // title bar, the window goes beside the search window as if nothing had been remembered.
    m_remembered.reset();
    if (reachable) return;
  }
  // With nothing to stand beside, m_placed is left as it is and QDialog's own placement applies.
  if (owner == nullptr || owner->screen() == nullptr) return;

  // PlaceBeside() is given frame sizes throughout, the minimum width included. Its answer is a
  // frame too, so the decoration is taken off again before resize(), which takes the size without
  // the frame.
  const QSize wanted = size().grownBy(decoration);
  const int minimumWidth = minimumSizeHint().width() + decoration.left() + decoration.right();
  const QRect frame = PlaceBeside(ownerFrame, owner->screen()->availableGeometry(), wanted, minimumWidth);
  const QSize windowSize = frame.size().shrunkBy(decoration);
  move(frame.topLeft());
  resize(windowSize);
  // Stores what was asked for, not what the window manager made of it; the slack in Near() covers
  // the difference.
  m_placed = QRect(frame.topLeft(), windowSize);
}

// An empty rectangle is ignored and leaves any earlier place standing. m_userPlaced is cleared
// because PlaceForShow() returns on it before it looks at m_remembered.
void CHitsDlg::SetRememberedGeometry(const QRect& geometry) {
  if (geometry.isEmpty()) return;
  m_remembered = geometry;
  m_userPlaced = false;
}

// A window still where it was put gives nothing, so the next run places it beside the search
// window again. A move since the last show counts at once, through WherePlaced(), although
// m_userPlaced is not set yet.
std::optional<QRect> CHitsDlg::GeometryToRemember() const {
  if (!m_placed && !m_userPlaced) return std::nullopt;  // never shown
  if (!m_userPlaced && WherePlaced()) return std::nullopt;
  return QRect(pos(), size());
}

bool CHitsDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_hitsView && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // The Enter key of the number pad carries KeypadModifier, so that one is masked out; Enter
    // with Ctrl, Shift or Alt still goes on to the view.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
      OnActivated(m_hitsView->currentIndex());
      // The key is used up even when there is no current row, in which case OnActivated() does
      // nothing.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Minimising is spontaneous and keeps the model attached. A real hide detaches it, which empties
// the hits table and so drops its selection.
void CHitsDlg::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) m_hitsModel->SetAttached(false);
  QDialog::hideEvent(event);
}

// The view's index counts rows in sorted order while HitAt() counts in the tracker's order, so it
// has to be mapped first: the top row sorted by frequency can be any row of the source.
void CHitsDlg::OnActivated(const QModelIndex& index) {
  if (!index.isValid()) return;
  const QModelIndex source = m_sortedHits->mapToSource(index);
  Q_EMIT frequencyChosen(m_hitsModel->HitAt(source.row()).frequencyKHz);
}

QList<int> CHitsDlg::ChosenFrequencies() const {
  QModelIndexList rows = m_hitsView->selectionModel()->selectedRows();
  if (rows.isEmpty())
    for (int row = 0; row < m_sortedHits->rowCount(); ++row) rows.append(m_sortedHits->index(row, 0));
  // selectedRows() gives no promise about order, so the rows are put into the order shown. The set
  // then keeps the first of each frequency: 6000, 7200, 6000 becomes 6000, 7200.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QList<int> frequencies;
  QSet<int> seen;
  for (const QModelIndex& row : rows) {
    const int kHz = m_hitsModel->HitAt(m_sortedHits->mapToSource(row).row()).frequencyKHz;
    if (!seen.contains(kHz)) {
      seen.insert(kHz);
      frequencies.append(kHz);
    }
  }
  return frequencies;
}

void CHitsDlg::OnAddToChannelList() {
  const QList<int> frequencies = ChosenFrequencies();
  if (!frequencies.isEmpty()) Q_EMIT addToChannelList(frequencies);
}

// No selection gives an empty text, which OnCopy() takes as a reason to leave the clipboard as it
// was. Cells are read through the sort model, since the row numbers are those of the view.
QString CHitsDlg::SelectionText() const {
  QModelIndexList rows = m_hitsView->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QString text;
  for (const QModelIndex& row : rows) {
    QStringList cells;
    for (int column = 0; column < HitsTableModel::kColumnCount; ++column) {
      if (m_hitsView->isColumnHidden(column)) continue;
      cells << m_sortedHits->index(row.row(), column).data().toString();
    }
    text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
  }
  return text;
}

// Reads the summary model's last snapshot, so it is right only after Refresh().
void CHitsDlg::ShowChannelColumns() {
  const bool named = m_summaryModel->AnyChannelNamed();
  m_hitsView->setColumnHidden(HitsTableModel::kChannel, !named);
  m_summaryView->setColumnHidden(HitsSummaryModel::kChannel, !named);
}

// Visibility depends on the whole list, being enabled on the current row alone: with a recording
// somewhere, Play is shown but stays grey on a row whose recording is missing or has no path.
void CHitsDlg::ShowRecordings() {
  const bool any = m_tracker.AnyRecorded();
  m_hitsView->setColumnHidden(HitsTableModel::kRecording, !any);
  m_play->setVisible(any);
  m_playAction->setVisible(any);
  bool playable = false;
  const QModelIndex current = m_hitsView->currentIndex();
  if (any && current.isValid()) {
    const Hit& hit = m_hitsModel->HitAt(m_sortedHits->mapToSource(current).row());
    playable = hit.recording && !hit.recording->Get().fullPath.empty();
  }
  m_play->setEnabled(playable);
  m_playAction->setEnabled(playable);
}

// The desktop's player opens the file in a process of its own: this thread never reads it.
void CHitsDlg::OnPlay() {
  const QModelIndex current = m_hitsView->currentIndex();
  if (!current.isValid()) return;
  const Hit& hit = m_hitsModel->HitAt(m_sortedHits->mapToSource(current).row());
  if (!hit.recording) return;
  // Checked again although ShowRecordings() greys out Play in the same cases. The path is copied,
  // so it no longer depends on the hit.
  const std::string path = hit.recording->Get().fullPath;
  if (path.empty()) return;
  // The path is held as bytes in the file system's encoding, which decodeName() turns into text.
  // fromLocalFile() then keeps characters such as "#" as part of the name, where parsing it as a
  // URL would cut it there.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
}

bool CHitsDlg::KeepHits() const { return m_keepAction->isChecked(); }

void CHitsDlg::SetKeepHits(bool keep) {
  m_keepAction->setChecked(keep);
  m_hitsView->setColumnHidden(HitsTableModel::kRun, !keep);
}

void CHitsDlg::SetKeptHitsTrouble(const QString& text) {
  m_keptStatus->setText(text);
  m_keptStatus->setVisible(!text.isEmpty());
}

QString CHitsDlg::KeptHitsTroubleText() const { return m_keptStatus->text(); }

void CHitsDlg::OnCopy() {
  const QString text = SelectionText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

QString CHitsDlg::ExportStartPath() const {
  const QString folder = m_exportFolder.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                             : m_exportFolder;
  return QDir(folder).filePath(QStringLiteral("hits.csv"));
}

void CHitsDlg::OnExport() {
  const QString path = QFileDialog::getSaveFileName(this, tr("Export hits"), ExportStartPath(),
                                                    tr("CSV files (*.csv);;All files (*)"));
  if (path.isEmpty()) return;
  ExportTo(path);
}

// Capturing this is possible because a call posted through the link runs on this window's thread,
// and only while m_replies exists; an export that ends after the window is gone has its answer
// dropped.
void CHitsDlg::ExportTo(const QString& path) {
  // The file may be on a disk that hangs, or be a device: the writer's thread looks and writes.
  ExportHitsCsv(m_tracker, path, m_writer, m_replies.Link(),
                [this](const HitsExport& outcome) { OnExportDone(outcome); });
}

void CHitsDlg::OnExportDone(const HitsExport& outcome) {
  if (outcome.written) {
    // Only a successful export changes the folder, so after a refused one the file dialog starts
    // where it did before.
    m_exportFolder = QFileInfo(outcome.path).absolutePath();
    const QString hits = outcome.hits == 1 ? tr("1 hit") : tr("%1 hits").arg(outcome.hits);
    // Both values go into one arg() call: with two calls in a row, a "%1" or "%2" inside the first
    // value could be replaced by the second.
    m_exportStatus->setText(tr("Exported %1 to %2").arg(hits, QDir::toNativeSeparators(outcome.path)));
  } else {
    m_exportStatus->setText(tr("Not exported to %1: %2").arg(QDir::toNativeSeparators(outcome.path), outcome.error));
  }
  m_exportStatus->show();
  if (!outcome.written) {
    // Opened, not run: nothing here waits for the user.
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Export hits"),
                                tr("The hits could not be written to %1: %2").arg(outcome.path, outcome.error),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("IDD_HITS_EXPORT_REFUSED"));
    // Each refused export makes a new box, which deletes itself when closed; otherwise they would
    // pile up as children of the window.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }
  Q_EMIT exportFinished(outcome.written);
}

QString CHitsDlg::ExportStatusText() const { return m_exportStatus->text(); }

void CHitsDlg::OnClear() {
  // The count includes a hit still going on, which is not finished. One hit that is going on gives
  // 1 > 1, so nothing is asked; three hits with one going on give 3 > 1, and the question opens.
  const bool anyFinished = m_tracker.Count() > (m_tracker.HasOngoing() ? 1u : 0u);
  if (!anyFinished) return;
  auto* ask = new QMessageBox(QMessageBox::Question, tr("Search hits"),
                              KeepHits() ? tr("Clear the finished hits from the list and from the kept hits?")
                                         : tr("Clear the finished hits of this run from the list?"),
                              QMessageBox::NoButton, this);
  ask->setObjectName(QStringLiteral("IDD_HITS_CLEAR_CONFIRM"));
  ask->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* clear = ask->addButton(tr("C&lear"), QMessageBox::DestructiveRole);
  clear->setObjectName(QStringLiteral("IDC_HITS_CLEAR_YES"));
  QPushButton* keep = ask->addButton(QMessageBox::Cancel);
  keep->setObjectName(QStringLiteral("IDC_HITS_CLEAR_NO"));
  // Enter and Esc both keep the hits: only a deliberate Clear forgets them.
  ask->setDefaultButton(keep);
  ask->setEscapeButton(keep);
  // Runs at the click and not when the box opens, so the tracker decides then which hits are
  // finished. The tables follow through the tracker's call to OnFinishedHitsCleared().
  connect(clear, &QPushButton::clicked, this, [this] { m_tracker.ClearFinished(); });
  // Opened, not run: the search goes on meanwhile.
  ask->open();
}

}  // namespace velmora
