// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/close_windows_above.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace velmora {

void CloseWindowsAbove(const QWidget& window) {
  // Popups first: a menu opened from a modal box sits above that box. Hiding takes a popup off
  // the stack even when it ignores the close.
  while (QWidget* popup = QApplication::activePopupWidget()) {
    if (!popup->close()) popup->hide();
  }
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (modal == &window) break;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
    if (modal->isVisible()) modal->hide();
  }
}

}  // namespace velmora
