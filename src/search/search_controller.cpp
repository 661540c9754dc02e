// SPDX-License-Identifier: GPL-3.0-or-later

#include "search/search_controller.h"

#include "search/field_number.h"

namespace velmora {

namespace {

// Two's-complement wrap-around without signed overflow.
std::int32_t Add(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t Sub(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

SearchController::SearchController(SearchView& view, FrequencyTuner& tuner) noexcept
    : m_view(view), m_tuner(tuner) {}

void SearchController::LoadFields() {
  const SearchFields fields = m_view.ReadFields();
  m_start = FieldToNumber(fields.start);
  m_end = FieldToNumber(fields.end);
  m_step = FieldToNumber(fields.step);
  m_current = FieldToNumber(fields.current);
  m_loaded = true;
}

void SearchController::StartSearch(SearchMode direction) {
  LoadFields();
  // Pressed while a search runs (either way): move one step on from the field's value.
  if (m_mode != SearchMode::Stopped) {
    m_current = direction == SearchMode::Up ? Add(m_current, m_step) : Sub(m_current, m_step);
  }
  m_mode = direction;
  TuneAndShow();
}

void SearchController::OnSearchUp() { StartSearch(SearchMode::Up); }

void SearchController::OnSearchDown() { StartSearch(SearchMode::Down); }

void SearchController::OnStop() { m_mode = SearchMode::Stopped; }

void SearchController::TuneBy(bool upward) {
  if (!m_loaded) LoadFields();
  m_current = upward ? Add(m_current, m_step) : Sub(m_current, m_step);
  TuneAndShow();
}

void SearchController::OnTuneUp() { TuneBy(true); }

void SearchController::OnTuneDown() { TuneBy(false); }

void SearchController::OnProcess(std::int32_t latestPeak) {
  m_view.ShowLevel(latestPeak);
  if (m_mode == SearchMode::Stopped || latestPeak > kHoldLevel) return;

  if (m_mode == SearchMode::Up) {
    m_current = Add(m_current, m_step);
    if (m_current >= m_end) m_current = m_start;
  } else {
    m_current = Sub(m_current, m_step);
    if (m_current <= m_start) m_current = m_end;
  }
  TuneAndShow();
}

void SearchController::TuneAndShow() {
  m_tuner.Tune(m_current);
  m_view.ShowFrequency(m_current);
}

}  // namespace velmora
