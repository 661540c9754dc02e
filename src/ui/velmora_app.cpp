/*
 * Names the application after its program file, then runs the dialog modally over a settings store
 * keyed by that name.
 */
#include "ui/velmora_app.h"

#include <QFileInfo>

#include "ui/app_icon.h"
#include "ui/build_info.h"
#include "ui/receiver_tuner.h"
#include "ui/settings_store.h"
#include "ui/velmora_dialog.h"

namespace velmora {

CVelmoraApp::CVelmoraApp(int& argc, char** argv) : QApplication(argc, argv) {
  const QString programPath = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
  setApplicationName(ApplicationNameFor(programPath));
  setApplicationVersion(QString::fromUtf8(build::kVersion));
  setWindowIcon(AppIcon());
}

QString CVelmoraApp::ApplicationNameFor(const QString& programPath) {
  // Drops only the last suffix: "/opt/velmora-1.0.bin" gives "velmora-1.0".
  return QFileInfo(programPath).completeBaseName();
}

int CVelmoraApp::InitInstance() {
  // Destruction runs in reverse, so the dialog goes before the tuner and store.
  SettingsStore settings(applicationName());
  ReceiverTuner tuner;
  CVelmoraDlg dialog(tuner, settings);
  dialog.exec();  // how it ended does not matter: every ending has saved the fields
  return 0;
}

}  // namespace velmora
