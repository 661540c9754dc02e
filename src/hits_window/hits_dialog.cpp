// SPDX-License-Identifier: GPL-3.0-or-later
#include "hits_window/hits_dialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "hits/hit_csv_file.h"
#include "hits_window/hits_table_model.h"

namespace velmora {
namespace {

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
  view->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
  view->horizontalHeader()->setDefaultSectionSize(metrics.horizontalAdvance(QStringLiteral("Highest peak")) + 24);
  view->horizontalHeader()->setStretchLastSection(true);
  view->setSortingEnabled(true);
  return view;
}

QPushButton* MakeButton(const QString& text, const char* name, QDialogButtonBox* box,
                        QDialogButtonBox::ButtonRole role) {
  QPushButton* button = box->addButton(text, role);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

CHitsDlg::CHitsDlg(HitTracker& tracker, QWidget* parent)
    : QDialog(parent, Qt::Window), m_tracker(tracker) {
  setObjectName(QStringLiteral("IDD_SEARCH_HITS"));
  setWindowTitle(tr("Search hits"));
  setModal(false);

  m_hitsModel = new HitsTableModel(tracker, this);
  m_sortedHits = new QSortFilterProxyModel(this);
  m_sortedHits->setSourceModel(m_hitsModel);
  m_sortedHits->setSortRole(Qt::UserRole);
  m_sortedHits->setDynamicSortFilter(true);
  m_summaryModel = new HitsSummaryModel(tracker, this);
  auto* sortedSummary = new QSortFilterProxyModel(this);
  sortedSummary->setSourceModel(m_summaryModel);
  sortedSummary->setSortRole(Qt::UserRole);

  m_hitsView = MakeTable(m_sortedHits, "IDC_HITS_TABLE", this);
  m_hitsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_hitsView->setColumnWidth(HitsTableModel::kBegan,
                             QFontMetrics(m_hitsView->font()).horizontalAdvance(QStringLiteral("2026-12-18 20:15:03")) + 24);
  // Newest first until the user sorts by another column.
  m_hitsView->sortByColumn(HitsTableModel::kBegan, Qt::DescendingOrder);
  m_summaryView = MakeTable(sortedSummary, "IDC_HITS_SUMMARY", this);
  m_summaryView->setSelectionMode(QAbstractItemView::SingleSelection);
  m_summaryView->sortByColumn(HitsSummaryModel::kFrequency, Qt::AscendingOrder);

  auto* copyShortcut = new QAction(this);
  copyShortcut->setShortcut(QKeySequence::Copy);
  copyShortcut->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(copyShortcut, &QAction::triggered, this, &CHitsDlg::OnCopy);
  m_hitsView->addAction(copyShortcut);

  auto* buttons = new QDialogButtonBox(this);
  connect(MakeButton(tr("&Copy"), "IDC_HITS_COPY", buttons, QDialogButtonBox::ActionRole),
          &QPushButton::clicked, this, &CHitsDlg::OnCopy);
  connect(MakeButton(tr("&Export..."), "IDC_HITS_EXPORT", buttons, QDialogButtonBox::ActionRole),
          &QPushButton::clicked, this, &CHitsDlg::OnExport);
  connect(MakeButton(tr("C&lear"), "IDC_HITS_CLEAR", buttons, QDialogButtonBox::ResetRole),
          &QPushButton::clicked, this, &CHitsDlg::OnClear);
  connect(MakeButton(tr("Close"), "IDC_HITS_CLOSE", buttons, QDialogButtonBox::RejectRole),
          &QPushButton::clicked, this, &QDialog::reject);

  auto* summaryLabel = new QLabel(tr("Per frequency:"), this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_hitsView, 3);
  layout->addWidget(summaryLabel);
  layout->addWidget(m_summaryView, 2);
  layout->addWidget(buttons);

  connect(m_hitsView, &QAbstractItemView::doubleClicked, this, &CHitsDlg::OnActivated);
  connect(m_hitsModel, &HitsTableModel::hitsChanged, m_summaryModel, &HitsSummaryModel::Refresh);
  resize(560, 480);
}

CHitsDlg::~CHitsDlg() = default;

void CHitsDlg::showEvent(QShowEvent* event) {
  // Follow the tracker only while shown: a closed window costs the search nothing.
  if (!event->spontaneous()) m_hitsModel->SetAttached(true);
  QDialog::showEvent(event);
}

void CHitsDlg::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) m_hitsModel->SetAttached(false);
  QDialog::hideEvent(event);
}

void CHitsDlg::OnActivated(const QModelIndex& index) {
  if (!index.isValid()) return;
  const QModelIndex source = m_sortedHits->mapToSource(index);
  Q_EMIT frequencyChosen(m_hitsModel->HitAt(source.row()).frequencyKHz);
}

QString CHitsDlg::SelectionText() const {
  QModelIndexList rows = m_hitsView->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QString text;
  for (const QModelIndex& row : rows) {
    QStringList cells;
    for (int column = 0; column < HitsTableModel::kColumnCount; ++column)
      cells << m_sortedHits->index(row.row(), column).data().toString();
    text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
  }
  return text;
}

void CHitsDlg::OnCopy() {
  const QString text = SelectionText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void CHitsDlg::OnExport() {
  const QString path = QFileDialog::getSaveFileName(this, tr("Export hits"), QStringLiteral("hits.csv"),
                                                    tr("CSV files (*.csv);;All files (*)"));
  if (path.isEmpty()) return;
  QString error;
  if (!ExportHitsCsv(m_tracker, path, &error)) {
    QMessageBox::warning(this, tr("Export hits"),
                         tr("The hits could not be written to %1: %2").arg(path, error));
  }
}

void CHitsDlg::OnClear() { m_tracker.ClearFinished(); }

}  // namespace velmora
