// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Search hits": a non-modal window beside the search window with the hits of this run, newest
// first (sortable by any column), a summary per frequency, and Copy, Export... and Clear.
// A child window of the search window, so it goes away with it.

#include <QDialog>
#include <QString>

#include "hits/hit_tracker.h"

class QHideEvent;
class QPushButton;
class QShowEvent;
class QSortFilterProxyModel;
class QTableView;

namespace velmora {

class HitsSummaryModel;
class HitsTableModel;

class CHitsDlg : public QDialog {
  Q_OBJECT

 public:
  // `tracker` must outlive the window.
  CHitsDlg(HitTracker& tracker, QWidget* parent);
  ~CHitsDlg() override;

  // The selected rows as tab-separated text, one line per row in the order shown (began, kHz,
  // peak, seconds as the table shows them), each line ending in a line feed.
  QString SelectionText() const;
  // Copy: the selection as text onto the clipboard.
  void OnCopy();
  // Export...: asks for a file and writes the kept finished hits to it as CSV.
  void OnExport();
  // Clear: forgets the finished hits of this run (the hits file keeps them).
  void OnClear();

  QTableView* HitsView() const noexcept { return m_hitsView; }
  QTableView* SummaryView() const noexcept { return m_summaryView; }

  // A row was double-clicked: the user wants this frequency tuned.
  Q_SIGNAL void frequencyChosen(int frequencyKHz);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void OnActivated(const QModelIndex& index);

  HitTracker& m_tracker;
  HitsTableModel* m_hitsModel = nullptr;
  QSortFilterProxyModel* m_sortedHits = nullptr;
  HitsSummaryModel* m_summaryModel = nullptr;
  QTableView* m_hitsView = nullptr;
  QTableView* m_summaryView = nullptr;
};

}  // namespace velmora
