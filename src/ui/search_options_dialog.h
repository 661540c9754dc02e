// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Search options" window: hold level, hang time, longest hold, the skipped
// frequencies and the receiver's delay, with OK and Cancel. Run modally (exec()); it changes nothing by itself: the
// caller takes Options() when it was accepted. OK stays disabled while the skipped list is
// not a list of frequencies.

#include <QDialog>

#include "search/search_options.h"

class QDialogButtonBox;
class QLineEdit;
class QSpinBox;

namespace velmora {

class CSearchOptionsDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CSearchOptionsDlg(const SearchOptions& options, QWidget* parent = nullptr);

  // What the window shows now; the skipped list as last valid.
  SearchOptions Options() const;

 private:
  void OnSkippedEdited();

  QSpinBox* m_holdLevel = nullptr;
  QSpinBox* m_hangTime = nullptr;
  QSpinBox* m_longestHold = nullptr;
  QSpinBox* m_receiverDelay = nullptr;
  QLineEdit* m_skipped = nullptr;
  QDialogButtonBox* m_buttons = nullptr;
  std::vector<std::int32_t> m_skippedFrequencies;
};

}  // namespace velmora
