// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real search window, offscreen, fed with blocks of chosen peaks, and its hits window; a
// settings file of the test's own that a second run of the window reads again.

#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <initializer_list>
#include <memory>

#include "capture/fake_sound_input.h"
#include "hits_window/hits_dialog.h"
#include "settings/settings_store.h"
#include "support/ui_test_support.h"
#include "window/velmora_dialog.h"

namespace velmora::test {

struct HitsWindowFixture {
  QTemporaryDir dir;
  std::unique_ptr<SettingsStore> store;
  RecordingTuner tuner;
  FakeSoundInput input;
  std::unique_ptr<CVelmoraDlg> dialog;

  HitsWindowFixture() { NewRun(); }

  QString SettingsPath() const { return dir.filePath(QStringLiteral("v.conf")); }

  // The window ends (as Esc ends it) and a new one is made on the same settings file, as the
  // next start of the program would.
  void NewRun() {
    if (dialog) dialog->reject();
    dialog.reset();
    store = std::make_unique<SettingsStore>(SettingsStore::IniFile{SettingsPath()});
    dialog = std::make_unique<CVelmoraDlg>(tuner, input.Factory(), *store);
  }

  bool Open() {
    if (!OpenWindow(*dialog)) return false;
    SetFields(*dialog, QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("1"), QStringLiteral("100"));
    return true;
  }

  bool Levels(std::initializer_list<int> peaks) {
    for (int peak : peaks) {
      if (!PlayBlockAndWait(input, *dialog, peak)) return false;
    }
    return true;
  }

  void Click(const char* name) { Find<QPushButton>(*dialog, name)->click(); }

  CHitsDlg* OpenHits() {
    dialog->SearchHitsAction()->trigger();
    CHitsDlg* hits = dialog->HitsWindow();
    if (hits != nullptr && !QTest::qWaitForWindowExposed(hits)) return nullptr;
    return hits;
  }
};

// The table as shown: rows top to bottom, the shown cells from `firstColumn` on joined with "/".
inline QString Shown(const QTableView* view, int firstColumn = 1) {
  QStringList rows;
  const QAbstractItemModel* model = view->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    QStringList cells;
    for (int column = firstColumn; column < model->columnCount(); ++column)
      if (!view->isColumnHidden(column)) cells << model->index(row, column).data().toString();
    rows << cells.join(QLatin1Char('/'));
  }
  return rows.join(QLatin1Char(' '));
}

}  // namespace velmora::test
