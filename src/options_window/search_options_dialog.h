// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Search options" window: hold level, hang time, longest hold, the step time, the
// skipped frequencies, the receiver's delay and remote control, with OK and Cancel. Run modally (exec()); it changes nothing by itself: the
// caller takes Options() when it was accepted. OK stays disabled while the skipped list is
// not a list of frequencies, and a line under the list names the first entry that is not one;
// a list at its limit of 1000 (or past it: the first 1000 are kept) says so on that line.
// Each number field takes 0 to its highest value; one typed past it becomes the highest, and a
// line under the field says the field's range (which its accessible description always says).
//
// "Measure" beside the receiver delay asks the search to measure it (MeasureHooks); the result
// comes back through OnDelayMeasured and is filled into the field. Cancel, closing the window
// or its ending any other way while a measurement runs stop it at once.

#include <QDialog>
#include <functional>

#include "search/delay_measurement.h"
#include "search/search_options.h"
#include "settings/search_options_store.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class RangeSpinBox;

class CSearchOptionsDlg : public QDialog {
  Q_OBJECT

 public:
  struct MeasureHooks {
    std::function<bool()> start;  // false: no live channel held, nothing started
    std::function<void()> cancel;
  };
  // What the list buttons ask of the program's list worker; each answers later, on the
  // window's thread, through the function it is handed. Empty hooks disable their buttons.
  struct ChannelListHooks {
    // The channels folder, made when needed (`trouble`: why it could not be).
    std::function<void(std::function<void(const QString& folder, const QString& trouble)>)> folder;
    // Import `from` into the folder: the path saved to, or why not.
    std::function<void(const QString& from, std::function<void(const QString& savedTo, const QString& trouble)>)>
        importList;
    // Export the list at `listPath` to `to`, in CHIRP's CSV when `chirp`: empty, or why not.
    std::function<void(const QString& listPath, const QString& to, bool chirp, std::function<void(const QString& trouble)>)>
        exportList;
  };
  explicit CSearchOptionsDlg(const SearchOptions& options, MeasureHooks measure = {},
                             QWidget* parent = nullptr);
  // The same with what the search goes through ("the range" or a channel list) and the list's
  // buttons: Choose (a file dialog starting in the channels folder), Import, Export.
  CSearchOptionsDlg(const SearchOptions& options, MeasureHooks measure, const ChannelListChoice& list,
                    ChannelListHooks listHooks, QWidget* parent = nullptr);

  // What the window shows now for the range or the list.
  ChannelListChoice ListChoice() const;

  // Asks for the recordings' folder, starting at `start`: the folder chosen, empty when the
  // user gave up. Tests answer in place of the file dialog.
  using FolderQuestion = std::function<QString(QWidget* parent, const QString& start)>;
  // Adds the rows of how hits are recorded: the folder (empty: not recorded) with Browse...
  // beside it, FLAC or WAV, the pre-roll and the shortest hit kept. `commandLineDir`, when not
  // empty, is the folder --record chose for this run, which the folder's row says goes first.
  // Browse... asks `chooseFolder` (empty: the file dialog's folder chooser), starting at the
  // folder in the field (the home folder when it is empty), and puts the answer in the field;
  // it looks at no folder itself.
  void AddRecordingRows(const RecordOptions& options, const QString& commandLineDir = QString(),
                        FolderQuestion chooseFolder = {});
  // What the window shows now for recording; the defaults without those rows.
  RecordOptions Recording() const;

  // The result of the measurement started by "Measure".
  void OnDelayMeasured(const DelayMeasureResult& result);
  // The measurement was stopped from elsewhere (a remote-control command tuned or searched).
  void OnDelayMeasureStopped();
  bool Measuring() const noexcept { return m_measuring; }

  void done(int result) override;

  // What the window shows now; the skipped list as last valid.
  SearchOptions Options() const;

 private:
  void OnSkippedEdited();
  static QString SkippedLimitText();
  void OnMeasure();
  void AddChannelListRows(const ChannelListChoice& list);
  void OnSearchInChanged();
  void OnChooseList();
  void OnImportList();
  void OnExportList();
  void SayAboutList(const QString& text);
  void OnBrowseRecordDir();

  RangeSpinBox* m_holdLevel = nullptr;
  RangeSpinBox* m_hangTime = nullptr;
  RangeSpinBox* m_longestHold = nullptr;
  RangeSpinBox* m_receiverDelay = nullptr;
  QLabel* m_skippedNote = nullptr;  // names the entry that is not a frequency, or the limit
  QComboBox* m_stepTime = nullptr;
  QLineEdit* m_skipped = nullptr;
  QCheckBox* m_remoteControl = nullptr;
  QDialogButtonBox* m_buttons = nullptr;
  QPushButton* m_measure = nullptr;
  QLabel* m_measureStatus = nullptr;
  std::vector<std::int32_t> m_skippedFrequencies;
  MeasureHooks m_hooks;
  ChannelListHooks m_listHooks;
  QComboBox* m_searchIn = nullptr;  // only with a channel list choice
  QLineEdit* m_listPath = nullptr;
  QPushButton* m_chooseList = nullptr;
  QPushButton* m_importList = nullptr;
  QPushButton* m_exportList = nullptr;
  QLabel* m_listStatus = nullptr;
  QLineEdit* m_recordDir = nullptr;  // only with the recording rows
  QPushButton* m_browseRecordDir = nullptr;
  FolderQuestion m_chooseRecordDir;
  QComboBox* m_recordFormat = nullptr;
  RangeSpinBox* m_recordPreRoll = nullptr;
  RangeSpinBox* m_recordMin = nullptr;
  QFormLayout* m_form = nullptr;
  bool m_measuring = false;
};

}  // namespace velmora
