// SPDX-License-Identifier: GPL-3.0-or-later
#include "hits_window/hits_table_model.h"

#include <QDateTime>
#include <QTimeZone>

namespace velmora {

// Presents the tracker's hits to Qt views as one row per hit, newest at row 0, and one summary row
// per frequency. HitsTableModel copies no hits: it keeps a row count, which the tracker's observer
// calls adjust between Qt's begin and end calls, and data() reads each hit from the tracker.
// HitsSummaryModel does not observe; it holds a snapshot until Refresh(). Both give raw values
// under Qt::UserRole for sorting and text for display. Times are formatted with the UTC offset
// stored in them, so a hit reads the same after the computer's time zone changes.
QString HitTimeText(const LocalTimestamp& time) {
  return QDateTime::fromMSecsSinceEpoch(time.msSinceEpoch, QTimeZone(time.utcOffsetSeconds))
      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

HitsTableModel::HitsTableModel(HitTracker& tracker, QObject* parent)
    : QAbstractTableModel(parent), m_tracker(tracker) {}

// Takes the model off the tracker's observers, so the tracker is not left with a pointer to a
// deleted one. It does nothing when already detached.
HitsTableModel::~HitsTableModel() { SetAttached(false); }

// Attaching catches up with everything that happened while detached by taking the tracker's count
// as it is now; detaching leaves no rows. The early return keeps the model from being registered
// twice.
void HitsTableModel::SetAttached(bool attached) {
  if (attached == m_attached) return;
  beginResetModel();
  m_attached = attached;
  if (attached) {
    m_tracker.AddObserver(this);
  } else {
    m_tracker.RemoveObserver(this);
  }
  m_rowCount = attached ? static_cast<int>(m_tracker.Count()) : 0;
  endResetModel();
  Q_EMIT hitsChanged();
}

// Does not check the row: it must be a source row, not a sorted one, and one the tracker still
// has. The reference points at the tracker's hit, so use it before the tracker can change.
const Hit& HitsTableModel::HitAt(int row) const noexcept {
  return m_tracker.At(static_cast<std::size_t>(row));
}

int HitsTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_rowCount;
}

int HitsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant HitsTableModel::data(const QModelIndex& index, int role) const {
  // The tracker changes before it tells: rows it no longer has show nothing meanwhile.
  if (!index.isValid() || index.row() >= rowCount() ||
      static_cast<std::size_t>(index.row()) >= m_tracker.Count()) {
    return {};
  }
  const Hit& hit = HitAt(index.row());
  // Numbers and times are given as numbers, so that a peak of 9 sorts below 10. Seconds sort by
  // milliseconds, whatever the text adds for a hit going on.
  if (role == Qt::UserRole) {
    switch (index.column()) {
      case kBegan: return QVariant::fromValue<qint64>(hit.began.msSinceEpoch);
      case kFrequency: return hit.frequencyKHz;
      case kChannel: return hit.channel;
      case kRecording: return RecordingText(hit);
      case kRun: return QVariant::fromValue<qint64>(hit.run.msSinceEpoch);
      case kPeak: return hit.peak;
      case kSeconds: return QVariant::fromValue<qint64>(DurationMs(hit));
      default: return {};
    }
  }
  if (role == Qt::TextAlignmentRole && index.column() != kBegan && index.column() != kChannel &&
      index.column() != kRecording && index.column() != kRun) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kBegan: return HitTimeText(hit.began);
    case kFrequency: return QString::number(hit.frequencyKHz);
    case kChannel: return hit.channel;
    case kRecording: return RecordingText(hit);
    case kRun:
      // This run is tested first. A run time of 0 is shown as "earlier", since formatting it would
      // give a date around the start of 1970.
      if (hit.run.msSinceEpoch == m_tracker.Run().msSinceEpoch) return tr("this run");
      return hit.run.msSinceEpoch == 0 ? tr("earlier") : HitTimeText(hit.run);
    case kPeak: return QString::number(hit.peak);
    case kSeconds:
      return hit.ongoing ? tr("%1 going on").arg(DurationSecondsText(hit))
                         : DurationSecondsText(hit);
    default: return {};
  }
}

QVariant HitsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kBegan: return tr("Began");
    case kFrequency: return tr("kHz");
    case kChannel: return tr("Channel");
    case kRecording: return tr("Recording");
    case kRun: return tr("Run");
    case kPeak: return tr("Peak");
    case kSeconds: return tr("Seconds");
    default: return {};
  }
}

// Empty when there is no recording or no path for it yet. The slot is read once, so the name and
// the "(cut)" mark come from the same value.
QString HitsTableModel::RecordingText(const Hit& hit) {
  if (!hit.recording) return {};
  const HitRecordingSlot::Value value = hit.recording->Get();
  if (value.relativePath.empty()) return {};
  const QString name = QString::fromStdString(value.relativePath);
  return value.cut ? tr("%1 (cut)").arg(name) : name;
}

void HitsTableModel::OnHitRecordingKnown(std::size_t row) {
  const int shown = static_cast<int>(row);
  // Rows the model does not show are passed over, which includes every row while it is detached.
  if (shown >= m_rowCount) return;
  Q_EMIT dataChanged(index(shown, kRecording), index(shown, kRecording));
}

// The new hit becomes row 0 and all others move down by one; the insert calls let views and the
// sort model move their selection along.
void HitsTableModel::OnHitBegan() {
  beginInsertRows(QModelIndex(), 0, 0);
  ++m_rowCount;
  endInsertRows();
  Q_EMIT hitsChanged();
}

// Covers all columns from kPeak to kSeconds, so it relies on their order. hitsChanged() is left
// out: the summary is not rebuilt at each change, but once the hit finishes.
void HitsTableModel::OnOngoingHitChanged() {
  Q_EMIT dataChanged(index(0, kPeak), index(0, kSeconds));
}

void HitsTableModel::OnHitFinished(const Hit& /*hit*/) {
  Q_EMIT dataChanged(index(0, 0), index(0, kColumnCount - 1));
  Q_EMIT hitsChanged();
}

void HitsTableModel::OnOldestHitsDropped(std::size_t count) {
  // The tracker has already dropped them: the rows to remove are just past its new end.
  const int first = static_cast<int>(m_tracker.Count());
  // With 10 rows and 3 dropped, the tracker now has 7, so rows 7 to 9 go. The count must be at
  // least 1, or the last row would come before the first.
  beginRemoveRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
  m_rowCount = first;
  endRemoveRows();
  Q_EMIT hitsChanged();
}

// A reset instead of single removals: the count is read anew, as a hit going on may remain, and
// views lose their selection.
void HitsTableModel::OnFinishedHitsCleared() {
  beginResetModel();
  m_rowCount = static_cast<int>(m_tracker.Count());
  endResetModel();
  Q_EMIT hitsChanged();
}

void HitsTableModel::OnEarlierHitsAdded(std::size_t count) {
  // Older than every row: they go below them all.
  const int first = m_rowCount;
  // With 5 rows and 20 added, the new ones are rows 5 to 24 and the count becomes 25.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
  m_rowCount = static_cast<int>(m_tracker.Count());
  endInsertRows();
  Q_EMIT hitsChanged();
}

HitsSortModel::HitsSortModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(Qt::UserRole);
  setDynamicSortFilter(true);
}

bool HitsSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QVariant a = left.data(sortRole());
  const QVariant b = right.data(sortRole());
  // Values that cannot be ordered count as neither less nor greater, so they end in the tie below
  // like equal ones.
  const QPartialOrdering order = QVariant::compare(a, b);
  if (order == QPartialOrdering::Less) return true;
  if (order == QPartialOrdering::Greater) return false;
  // Equals: the source's rows run newest first. A descending sort asks lessThan(right, left),
  // so the tie must be turned round for it to come out newest first as well.
  return sortOrder() == Qt::AscendingOrder ? left.row() < right.row() : left.row() > right.row();
}

HitsSummaryModel::HitsSummaryModel(const HitTracker& tracker, QObject* parent)
    : QAbstractTableModel(parent), m_tracker(tracker) {}

// Rebuilds all rows in one reset, which also clears the selection in the summary table.
void HitsSummaryModel::Refresh() {
  beginResetModel();
  m_rows = m_tracker.Summary();
  endResetModel();
}

// Looks at the snapshot, not the tracker; false while there are no rows.
bool HitsSummaryModel::AnyChannelNamed() const noexcept {
  for (const FrequencySummary& row : m_rows)
    if (!row.channel.isEmpty()) return true;
  return false;
}

int HitsSummaryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int HitsSummaryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant HitsSummaryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const FrequencySummary& row = m_rows[static_cast<std::size_t>(index.row())];
  if (role == Qt::UserRole) {
    switch (index.column()) {
      case kFrequency: return row.frequencyKHz;
      case kChannel: return row.channel;
      case kHits: return QVariant::fromValue<qint64>(row.hits);
      // Sorted by the exact milliseconds, while the text shown is made by DurationSecondsText().
      case kTotalSeconds: return QVariant::fromValue<qint64>(row.milliseconds);
      case kHighestPeak: return row.highestPeak;
      default: return {};
    }
  }
  if (role == Qt::TextAlignmentRole && index.column() != kChannel)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kFrequency: return QString::number(row.frequencyKHz);
    case kChannel: return row.channel;
    case kHits: return QString::number(row.hits);
    case kTotalSeconds: return DurationSecondsText(row.milliseconds, row.hundredths);
    case kHighestPeak: return QString::number(row.highestPeak);
    default: return {};
  }
}

QVariant HitsSummaryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kFrequency: return tr("kHz");
    case kChannel: return tr("Channel");
    case kHits: return tr("Hits");
    case kTotalSeconds: return tr("Total seconds");
    case kHighestPeak: return tr("Highest peak");
    default: return {};
  }
}

}  // namespace velmora
