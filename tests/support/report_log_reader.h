// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Reading the simulated receiver's report log: one entry per report a fake device received.
// Line format: "<seconds> <dongle|decoy> <index> freq <kHz|-> report <hex bytes>".

#include <QString>
#include <QStringList>
#include <QVector>

struct LoggedReport {
  double seconds = 0;  // since the simulated receiver started
  QString kind;        // "dongle" or "decoy"
  int index = 0;
  int frequencyKHz = -1;  // -1: not a set-frequency report
  QString bytes;          // the report in hex, space-separated
};

// Every complete line of the log at `path` (a line still being written is left out).
QVector<LoggedReport> ReadReportLog(const QString& path);

// The frequencies sent to dongle `index`, in order.
QVector<int> TunedFrequencies(const QVector<LoggedReport>& reports, int index = 0);
