// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hits of this run: one per hold of the search, as the search says where its holds begin
// and end. The tracker only listens; it never changes what the search does.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "hits/hit.h"
#include "search/hold_listener.h"

namespace velmora {

// At most this many finished hits are kept (about a day of unattended search); older ones
// are dropped, oldest first.
inline constexpr std::size_t kMaxKeptHits = 100000;

// The kept hits of one frequency, the ongoing one included.
struct FrequencySummary {
  std::int32_t frequencyKHz = 0;
  std::int64_t hits = 0;
  std::int64_t blocks = 0;  // all hits' durations together, in blocks
  std::int64_t milliseconds = 0;  // ... and in time, whatever each hit's block length
  bool hundredths = false;   // some hit's blocks were shorter than 100 ms: show two decimals
  std::int32_t highestPeak = 0;
  QString channel;  // the newest channel name among them; empty when none has one
};

// Told of every change to the tracker's hits, on the window's thread. Rows count newest first:
// row 0 is the ongoing hit when there is one, else the newest finished hit.
class HitObserver {
 public:
  virtual ~HitObserver() = default;
  // A hold began: a new ongoing hit is row 0, all others moved down by one.
  virtual void OnHitBegan() {}
  // The ongoing hit (row 0) got longer or louder.
  virtual void OnOngoingHitChanged() {}
  // The ongoing hit ended: row 0 is now `hit`, finished. Rows stay where they are.
  virtual void OnHitFinished(const Hit& hit) { static_cast<void>(hit); }
  // The `count` oldest hits (the last rows) were dropped to keep within the limit.
  virtual void OnOldestHitsDropped(std::size_t count) { static_cast<void>(count); }
  // Every finished hit was removed; an ongoing hit stays as row 0.
  virtual void OnFinishedHitsCleared() {}
  // Hits of earlier runs were put below all others (they are older): rows from the old
  // Count() on are new.
  virtual void OnEarlierHitsAdded(std::size_t count) { static_cast<void>(count); }
  // The recording of the hit in `row` has ended (kept, cut or given up).
  virtual void OnHitRecordingKnown(std::size_t row) { static_cast<void>(row); }
};

// Not thread-safe: all calls on the window's thread. Observers must outlive the tracker or be
// removed first; an observer must not call back into the tracker's changing operations.
class HitTracker : public HoldListener {
 public:
  using Clock = std::function<LocalTimestamp()>;

  // `clock` gives the local time at which a hold begins; `capacity` (>= 1) the most finished
  // hits kept.
  explicit HitTracker(Clock clock = CurrentLocalTimestamp, std::size_t capacity = kMaxKeptHits);

  // HoldListener
  void OnHoldBegan(const Hold& hold) override;
  void OnHoldEnded(const Hold& hold, HoldEnd reason) override;
  // Every block: the ongoing hit grows with the running hold (UpdateOngoing).
  void OnSearchProgress(const SearchProgress& progress) override;

  // Brings the ongoing hit up to the search's running hold (its last block and peak so far),
  // for whoever shows it going on. Does nothing when there is no ongoing hit or nothing changed.
  void UpdateOngoing(const Hold& hold);

  // Names the chosen channel list's channel on a frequency (empty for none): each hit gets the
  // name of its frequency when its hold begins. None until set.
  using ChannelNamer = std::function<QString(std::int32_t frequencyKHz)>;
  void SetChannelNamer(ChannelNamer namer) { m_namer = std::move(namer); }

  // Gives each hit, when its hold begins, the slot its recording will be told in (null: the
  // hit is not recorded). None until set.
  using RecordingSlots = std::function<std::shared_ptr<HitRecordingSlot>()>;
  void SetRecordingSlots(RecordingSlots slots) { m_recordingSlots = std::move(slots); }
  // Some kept hit has been recorded (since the last ClearFinished, or the ongoing one).
  bool AnyRecorded() const noexcept { return m_anyRecorded; }
  // `slot`'s recording has ended: the observers hear which row it is (nothing when its hit is
  // no longer kept).
  void OnRecordingKnown(const HitRecordingSlot* slot);

  // How long the blocks of holds that begin from now on last (the search's step time, 100, 50
  // or 25 ms; kBlockMs until told). A hold already going on keeps its length.
  void SetBlockMs(std::int64_t blockMs) noexcept { m_blockMs = blockMs > 0 ? blockMs : kBlockMs; }

  // Forgets every finished hit (this run's and the earlier runs' shown with them); an ongoing
  // one goes on.
  void ClearFinished();

  // Hits of earlier runs (oldest first, all finished) put below this run's, as far as the
  // capacity leaves room: the oldest of them go first.
  void AddEarlier(std::vector<Hit> earlier);

  // When this run began: the tracker's clock when it was made. Each hit of this run has it as
  // its `run`.
  const LocalTimestamp& Run() const noexcept { return m_run; }

  // Ongoing and kept finished hits.
  std::size_t Count() const noexcept { return m_finished.size() + (m_ongoing ? 1 : 0); }
  // Row `row` (< Count()), newest first.
  const Hit& At(std::size_t row) const noexcept;
  bool HasOngoing() const noexcept { return m_ongoing.has_value(); }

  // One entry per frequency among the kept hits (ongoing included), by frequency ascending.
  std::vector<FrequencySummary> Summary() const;

  void AddObserver(HitObserver* observer);
  void RemoveObserver(HitObserver* observer);

 private:
  static std::int64_t BlocksOf(const Hold& hold) noexcept;

  Clock m_clock;
  LocalTimestamp m_run;
  ChannelNamer m_namer;
  RecordingSlots m_recordingSlots;
  bool m_anyRecorded = false;
  std::size_t m_capacity;
  std::int64_t m_blockMs = kBlockMs;
  std::optional<Hit> m_ongoing;
  std::deque<Hit> m_finished;  // oldest first
  std::vector<HitObserver*> m_observers;
};

}  // namespace velmora
