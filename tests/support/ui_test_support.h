// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Small helpers shared by the window tests.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "capture/fake_sound_input.h"
#include "options_window/search_options_dialog.h"
#include "session/level_notification_queue.h"
#include "session/receiver_link.h"
#include "settings/search_options_store.h"
#include "settings/settings_store.h"
#include "window/velmora_dialog.h"

namespace velmora::test {

// A receiver link that records every frequency it is asked for, so a test can see the order of
// tuning and showing. Every exchange is over at once unless the test says one is in flight;
// nothing is recorded after Stop().
class RecordingTuner final : public ReceiverLink {
 public:
  void Tune(std::int32_t frequencyKHz) override {
    if (!stopped) tuned.push_back(frequencyKHz);
  }
  bool ExchangeInFlight() const noexcept override { return inFlight; }
  void Stop() noexcept override { stopped = true; }

  std::vector<std::int32_t> tuned;
  bool inFlight = false;
  bool stopped = false;
};

template <typename Widget = QWidget>
Widget* Find(const QWidget& window, const char* name) {
  return window.findChild<Widget*>(QString::fromLatin1(name));
}

inline QLineEdit* Edit(const QWidget& window, const char* name) { return Find<QLineEdit>(window, name); }
inline QLabel* Label(const QWidget& window, const char* name) { return Find<QLabel>(window, name); }

// Shows the window (which reads the store and starts its capture) and waits until it is active.
inline bool OpenWindow(QWidget& window) {
  window.show();
  return QTest::qWaitForWindowActive(&window);
}

// Types the four frequency fields.
inline void SetFields(const QWidget& window, const QString& start, const QString& end,
                      const QString& step, const QString& current) {
  Edit(window, "IDC_FREQ_START")->setText(start);
  Edit(window, "IDC_FREQ_END")->setText(end);
  Edit(window, "IDC_FREQ_STEP")->setText(step);
  Edit(window, "IDC_FREQ_CURRENT")->setText(current);
}

// One block of `peak` played into `input` and handled on the window's thread; false if it
// never was.
inline bool PlayBlockAndWait(FakeSoundInput& input, const QWidget& window, int peak) {
  QSignalSpy handled(window.findChild<LevelNotificationQueue*>(), &LevelNotificationQueue::levelReady);
  return input.PlayBlock(peak) && handled.wait();
}

// Runs `fill` on the options window that the window's menu item opens; the options window stays
// open until `fill` closes it. False when no options window came up.
inline bool WithOptionsWindow(CVelmoraDlg& dialog, const std::function<void(CSearchOptionsDlg&)>& fill) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* options = qobject_cast<CSearchOptionsDlg*>(QApplication::activeModalWidget());
    if (options == nullptr) return;
    seen = true;
    fill(*options);
  });
  dialog.SearchOptionsAction()->trigger();
  return seen;
}

// The search window over a settings file of its own in a temporary folder, a recording tuner
// and a fake sound input; not yet shown.
struct WindowFixture {
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("velmora.conf"));
  std::unique_ptr<SettingsStore> store = std::make_unique<SettingsStore>(SettingsStore::IniFile{path});
  RecordingTuner tuner;
  FakeSoundInput input;
  std::unique_ptr<CVelmoraDlg> dialog = std::make_unique<CVelmoraDlg>(tuner, input.Factory(), *store);

  // Opens the window (which reads the store and starts the capture) and makes it active.
  bool Open() { return OpenWindow(*dialog); }

  // The fields and the options a later run would read.
  StoredFields SavedFields() const {
    SettingsStore reader(SettingsStore::IniFile{path});
    return reader.Read(StoredFields{});
  }
  SearchOptions SavedOptions() const {
    SettingsStore reader(SettingsStore::IniFile{path});
    return ReadSearchOptions(reader);
  }

  void SetFields(const QString& start, const QString& end, const QString& step, const QString& current) {
    velmora::test::SetFields(*dialog, start, end, step, current);
  }

  // One block of `peak` recorded, and handled on the window's thread; false if it never was.
  bool Level(int peak) { return PlayBlockAndWait(input, *dialog, peak); }

  void Click(const char* name) { Find<QPushButton>(*dialog, name)->click(); }
};

}  // namespace velmora::test
