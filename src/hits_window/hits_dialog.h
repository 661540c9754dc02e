// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Search hits": a non-modal window beside the search window with the hits of this run, newest
// first (sortable by any column; rows that sort alike stay newest first), a summary per
// frequency, and Copy, Export... and Clear. Both tables have a Channel column, shown once a
// hit is on a channel of the chosen list that has a name.
// A child window of the search window, so it goes away with it.
//
// Where it opens: beside the search window on that window's screen (hits_window_place.h),
// each time it is shown, until the user moves or resizes it; from then on where the user put
// it. A place remembered from an earlier run (SetRememberedGeometry) is used instead while one
// of the screens still shows its title bar.
//
// Keyboard: Tab leaves the tables for the next control (never walks their cells), and Enter on
// a hit does what a double-click does.

#include <QDialog>
#include <QRect>
#include <QString>
#include <optional>

#include "hits/hit_csv_file.h"
#include "hits/hit_tracker.h"
#include "hits/reply_target.h"

class QAction;
class QHideEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QTableView;

namespace velmora {

class FileWriter;
class HitsSummaryModel;
class HitsSortModel;
class HitsTableModel;

class CHitsDlg : public QDialog {
  Q_OBJECT

 public:
  // `tracker` and `writer` (where Export... writes) must outlive the window.
  CHitsDlg(HitTracker& tracker, FileWriter& writer, QWidget* parent);
  ~CHitsDlg() override;

  // The selected rows as tab-separated text, one line per row in the order shown, the columns
  // shown as the table shows them (began, kHz, peak, seconds, channel when shown), each line
  // ending in a line feed.
  QString SelectionText() const;
  // Copy: the selection as text onto the clipboard.
  void OnCopy();
  // Export...: asks for a file and writes the kept finished hits to it as CSV (ExportTo). The
  // file dialog opens at ExportStartPath().
  void OnExport();
  // Has the writer put the kept finished hits into `path` (hits/hit_csv_file.h says where it
  // may) and returns at once. The outcome arrives later: the export line under the tables says
  // where it wrote and how many hits, or a warning says why nothing was written; then
  // exportFinished().
  void ExportTo(const QString& path);
  // Clear: asks first (a message box, "IDD_HITS_CLEAR_CONFIRM", opened without waiting), then
  // forgets the finished hits shown (the hits file keeps them; the kept hits go too). With no finished hit
  // there is nothing to ask.
  void OnClear();

  // "Keep hits between runs" (IDM_HITS_KEEP), a checked item of the window's context menu:
  // whether it is checked (off until set). With it the Run column shows which run found each
  // hit, and Clear asks about the kept hits too.
  bool KeepHits() const;
  void SetKeepHits(bool keep);
  // The user checked or unchecked it.
  Q_SIGNAL void keepHitsChanged(bool keep);
  // "Add to channel list..." (IDM_HITS_TO_LIST) in the window's context menu: the frequencies
  // of the selected hits (of every hit shown when none is selected), each once, in the order
  // shown, handed on with addToChannelList(); nothing with no hit shown.
  QList<int> ChosenFrequencies() const;
  void OnAddToChannelList();
  Q_SIGNAL void addToChannelList(const QList<int>& frequenciesKHz);
  // What the window says under the tables while the kept hits cannot be written: empty for
  // nothing (the line is hidden).
  void SetKeptHitsTrouble(const QString& text);
  QString KeptHitsTroubleText() const;

  // The folder the last export wrote to; empty for none yet. Set it from an earlier run before
  // the first export.
  QString ExportFolder() const { return m_exportFolder; }
  void SetExportFolder(const QString& folder) { m_exportFolder = folder; }
  // Where Export...'s dialog starts: "hits.csv" in ExportFolder(), or in the user's documents
  // folder before any export.
  QString ExportStartPath() const;

  // A place from an earlier run: frame position and window size, as move() and resize() take
  // them. Used from the next show on.
  void SetRememberedGeometry(const QRect& geometry);
  // The place to remember for the next run: where the window is now once the user has moved
  // or resized it (or it opened at a remembered place); nothing while it is where it was put.
  std::optional<QRect> GeometryToRemember() const;

  QTableView* HitsView() const noexcept { return m_hitsView; }
  QTableView* SummaryView() const noexcept { return m_summaryView; }

  // A row was double-clicked: the user wants this frequency tuned.
  Q_SIGNAL void frequencyChosen(int frequencyKHz);
  // An export has been written, or refused (after its warning was shown).
  Q_SIGNAL void exportFinished(bool written);
  // The export line's text: "" before the first export.
  QString ExportStatusText() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnActivated(const QModelIndex& index);
  // The Channel columns show only once a hit has a channel name: without a channel list the
  // tables look as they always have.
  void ShowChannelColumns();
  // The Recording column, Play and its context menu item show only once a hit was recorded;
  // Play opens the current row's file with the desktop's player when it was kept.
  void ShowRecordings();
  void OnPlay();
  // Moves and sizes the window for the show about to happen.
  void PlaceForShow();
  // The window stands where PlaceForShow put it (give or take what a window manager adds).
  bool WherePlaced() const;
  void OnExportDone(const HitsExport& outcome);

  HitTracker& m_tracker;
  HitsTableModel* m_hitsModel = nullptr;
  HitsSortModel* m_sortedHits = nullptr;
  HitsSummaryModel* m_summaryModel = nullptr;
  QTableView* m_hitsView = nullptr;
  QTableView* m_summaryView = nullptr;
  QString m_exportFolder;
  std::optional<QRect> m_remembered;  // from an earlier run, until shown there
  std::optional<QRect> m_placed;      // where PlaceForShow last put it
  bool m_userPlaced = false;          // moved or sized by the user, or opened where remembered
  QLabel* m_exportStatus = nullptr;
  QLabel* m_keptStatus = nullptr;
  QPushButton* m_play = nullptr;
  QAction* m_playAction = nullptr;
  QAction* m_keepAction = nullptr;
  FileWriter& m_writer;
  ReplyTarget m_replies;  // last: gone before anything its calls use
};

}  // namespace velmora
