// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/context_menu_key.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace velmora {
namespace {

class ShiftF10Filter final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier) return false;
    // The key reaches the window first and then its focused control; either way the request
    // goes to the window, which passes it on to the focused control as for the Menu key.
    QWindow* window = qobject_cast<QWindow*>(watched);
    if (window == nullptr) {
      if (auto* widget = qobject_cast<QWidget*>(watched)) window = widget->window()->windowHandle();
    }
    if (window == nullptr) return false;
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QPoint(), Qt::NoModifier);
    QCoreApplication::sendEvent(window, &request);
    return true;
  }
};

}  // namespace

void InstallShiftF10ContextMenu() {
  static bool installed = false;
  if (installed || QCoreApplication::instance() == nullptr) return;
  installed = true;
  QCoreApplication::instance()->installEventFilter(new ShiftF10Filter(QCoreApplication::instance()));
}

}  // namespace velmora
