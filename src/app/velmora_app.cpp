// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/velmora_app.h"

#include <QDialog>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

#include "capture/capture_source.h"
#include "window/app_icon.h"
#include "build_info.h"
#include "app/close_windows_above.h"
#include "session/receiver_tuner.h"
#include "settings/settings_store.h"
#include "app/termination_signals.h"
#include "window/velmora_dialog.h"

namespace velmora {

CVelmoraApp::CVelmoraApp(int& argc, char** argv) : QApplication(argc, argv) {
  const QString programPath = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
  setApplicationName(ApplicationNameFor(programPath));
  setApplicationVersion(QString::fromUtf8(build::kVersion));
  setWindowIcon(AppIcon());
}

QString CVelmoraApp::ApplicationNameFor(const QString& programPath) {
  return QFileInfo(programPath).completeBaseName();
}

int CVelmoraApp::InitInstance(const ProgramOptions& options) {
  SettingsStore settings(applicationName());
  ReceiverTuner tuner;
  CVelmoraDlg dialog(tuner, &MakePulseCaptureSource, settings, options);
  // A logout or `kill` ends the window like its close box, so the fields are kept.
  TerminationSignals termination;
  connect(&termination, &TerminationSignals::terminationRequested, &dialog, [&dialog] {
    // A menu or a box still open runs its own loop above the window's: end those first.
    CloseWindowsAbove(dialog);
    dialog.reject();
  });
  dialog.exec();  // how it ended does not matter: every ending has saved the fields
  // Stopped by the window's end already, waiting a bounded time; a worker still inside a write
  // the dongle does not take, or a file write stuck in the kernel, must not meet the static
  // destructors that follow main().
  tuner.Stop();
  if (!tuner.WorkerEnded() || !dialog.FileWritesEnded()) {
    std::fflush(nullptr);
    _exit(0);
  }
  return 0;
}

}  // namespace velmora
