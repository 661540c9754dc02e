// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The application object: names the program after its file, runs the search window as the
// only window, and ends when it closes.

#include <QApplication>
#include <QString>

#include "session/program_options.h"

namespace velmora {

class CVelmoraApp : public QApplication {
  Q_OBJECT

 public:
  // `argv[0]` names the program: its file name without extension becomes the application name
  // and so the name of its settings store (a copy named Other keeps its own store).
  CVelmoraApp(int& argc, char** argv);

  // Runs the search window modally, with the command line's `options`, until it ends; returns
  // the exit status, 0, with every thread of its own joined. A receiver worker still stuck in a
  // write once the window has saved the fields is not waited for: the process ends there with
  // _exit(0).
  int InitInstance(const ProgramOptions& options = {});

  // The program file's name without its extension ("/usr/bin/velmora" gives "velmora",
  // "Other.exe" gives "Other").
  static QString ApplicationNameFor(const QString& programPath);
};

}  // namespace velmora
