// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader would be told: Qt's accessibility events, recorded. Qt hands its events
// to an update handler only while the platform's accessibility is on, which a screen reader
// turns on through the desktop's accessibility bus; a test turns it on itself through the
// platform integration. Header-only; link the test with Qt6::GuiPrivate.

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace velmora::test {

struct AccessibilityEventRecord {
  QPointer<QObject> object;
  QAccessible::Event type;
  QAccessible::State changed;  // for state changes
};

class AccessibilityRecorder {
 public:
  // Turns the platform's accessibility on; false when the platform has none to turn on. Call
  // before the widgets are made, so that their interfaces are made with it on.
  static bool Activate() {
    QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (accessibility == nullptr) return false;
    accessibility->setActive(true);
    QAccessible::installUpdateHandler(&AccessibilityRecorder::Record);
    return QAccessible::isActive();
  }

  static void Clear() { Events().clear(); }

  // How many events of `type` were told about `object` since the last Clear().
  static int Count(const QObject* object, QAccessible::Event type) {
    int count = 0;
    for (const AccessibilityEventRecord& event : Events())
      if (event.object == object && event.type == type) ++count;
    return count;
  }
  // The state changes told about `object`, in order.
  static QVector<QAccessible::State> StateChanges(const QObject* object) {
    QVector<QAccessible::State> changes;
    for (const AccessibilityEventRecord& event : Events())
      if (event.object == object && event.type == QAccessible::StateChanged) changes << event.changed;
    return changes;
  }

 private:
  static QVector<AccessibilityEventRecord>& Events() {
    static QVector<AccessibilityEventRecord> events;
    return events;
  }
  static void Record(QAccessibleEvent* event) {
    QAccessible::State changed;
    if (event->type() == QAccessible::StateChanged)
      changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    Events().append({event->object(), event->type(), changed});
  }
};

}  // namespace velmora::test
