// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hits window's two tables: every kept hit, newest first, and a summary per frequency.
// Both read the hit tracker; neither keeps a copy of the hits.

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <vector>

#include "hits/hit_tracker.h"

namespace velmora {

// Hits as rows, newest first: began (local time), kHz, peak, seconds ("2.3 going on" for the
// ongoing hit), channel (the list's name for its frequency), run ("this run", or when the
// earlier run that found a kept hit began). Qt::UserRole gives each cell's value for
// sorting (time, numbers, names). Follows the tracker only while attached, so a closed window
// costs nothing.
class HitsTableModel : public QAbstractTableModel, private HitObserver {
  Q_OBJECT

 public:
  enum Column { kBegan, kFrequency, kPeak, kSeconds, kChannel, kRecording, kRun, kColumnCount };

  // `tracker` must outlive the model.
  explicit HitsTableModel(HitTracker& tracker, QObject* parent = nullptr);
  ~HitsTableModel() override;

  // Starts following the tracker (showing its hits as they are now) or stops.
  void SetAttached(bool attached);

  // The hit shown in `row`.
  const Hit& HitAt(int row) const noexcept;
  // The recording's cell: its DAY/NAME, with "(cut)" when audio is missing; empty while it is
  // being recorded or when it was not kept.
  static QString RecordingText(const Hit& hit);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // Tells the summary to recompute; emitted when the set of hits changed (not while the
  // ongoing one only grows).
  Q_SIGNAL void hitsChanged();

 private:
  void OnHitBegan() override;
  void OnOngoingHitChanged() override;
  void OnHitFinished(const Hit& hit) override;
  void OnOldestHitsDropped(std::size_t count) override;
  void OnFinishedHitsCleared() override;
  void OnHitRecordingKnown(std::size_t row) override;
  void OnEarlierHitsAdded(std::size_t count) override;

  HitTracker& m_tracker;
  bool m_attached = false;
  int m_rowCount = 0;  // as the views were last told
};

// The hits table as shown, sorted by a column's Qt::UserRole values. Rows whose values are
// equal stay newest first whichever way the column is sorted, also as new hits come in while
// the sort holds (a plain sort would put a new hit at the end of its equals).
class HitsSortModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit HitsSortModel(QObject* parent = nullptr);

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// One row per frequency among the kept hits: kHz, hits, total seconds, highest peak, channel
// (the newest name its hits had).
class HitsSummaryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kFrequency, kHits, kTotalSeconds, kHighestPeak, kChannel, kColumnCount };

  explicit HitsSummaryModel(const HitTracker& tracker, QObject* parent = nullptr);

  // Reads the tracker's summary anew.
  void Refresh();
  // Some frequency's hits had a channel name (as of the last Refresh).
  bool AnyChannelNamed() const noexcept;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const HitTracker& m_tracker;
  std::vector<FrequencySummary> m_rows;
};

// Local date and time as the table shows it: "2026-12-18 20:15:03".
QString HitTimeText(const LocalTimestamp& time);

}  // namespace velmora
