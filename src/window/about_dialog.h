// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The About box: the program's version, its author and where new versions are found. It has
// no buttons; Esc, Enter and its close box close it.

#include <QDialog>
#include <QString>

class QKeyEvent;

namespace velmora {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  // This build's credit and web address (ui/build_info.h).
  explicit CAboutDlg(QWidget* parent = nullptr);
  // The three lines always show; `webAddress` ends the third.
  CAboutDlg(const QString& authorCredit, const QString& webAddress, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace velmora
