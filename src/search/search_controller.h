// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>

#include "search/search_mode.h"
#include "search/search_view.h"

namespace velmora {

// A block whose peak is above this holds the search; 1024 or less lets it step.
inline constexpr std::int32_t kHoldLevel = 1024;

// Walks the receiver through [start, end) upward or (start, end] downward in fixed steps, one
// step per quiet audio block, and holds wherever a block is loud. Only ">>" and "<<" load the
// fields; every other operation works on the stored values. All arithmetic is 32-bit with
// two's-complement wrap-around, so any field values are safe.
//
// Not thread-safe: every operation runs on the window's thread, one at a time. The view and
// the tuner must outlive the controller.
class SearchController {
 public:
  SearchController(SearchView& view, FrequencyTuner& tuner) noexcept;

  void OnSearchUp();    // ">>"
  void OnSearchDown();  // "<<"
  void OnStop();        // "Stop"
  void OnTuneUp();      // ">"
  void OnTuneDown();    // "<"

  // One measured audio block; `latestPeak` is the newest block's peak, 0..32768.
  void OnProcess(std::int32_t latestPeak);

  SearchMode Mode() const noexcept { return m_mode; }
  std::int32_t Current() const noexcept { return m_current; }
  std::int32_t Start() const noexcept { return m_start; }
  std::int32_t End() const noexcept { return m_end; }
  std::int32_t Step() const noexcept { return m_step; }

 private:
  void LoadFields();
  void StartSearch(SearchMode direction);
  void TuneBy(bool upward);
  void TuneAndShow();

  SearchView& m_view;
  FrequencyTuner& m_tuner;

  SearchMode m_mode = SearchMode::Stopped;
  std::int32_t m_current = 0;
  std::int32_t m_start = 0;
  std::int32_t m_end = 0;
  std::int32_t m_step = 0;
  // ">" and "<" before any search act on the fields as a search would load them.
  bool m_loaded = false;
};

}  // namespace velmora
