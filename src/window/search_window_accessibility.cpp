// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/search_window_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "window/dialog_template.h"
#include "window/display_announcer.h"
#include "window/velmora_dialog.h"

namespace velmora {
namespace {

// Gives the search window's controls spoken names and hands Qt its own accessible interfaces for
// the window and its large display. MakeControlsSpeak() finds the controls by object name, so they
// must be built and named before it runs. The factory works later, when Qt asks for an object's
// interface. The window's interface keeps no list: count, child and index are each worked out anew
// from the widget's present children, by the same filter.
QLabel* LabelWithText(const QWidget& window, const char* text) {
  const QString wanted = QString::fromUtf8(text);
  for (QLabel* label : window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
    if (label->text() == wanted) return label;
  return nullptr;
}

// A child whose name is in no template entry counts as not hidden.
bool TemplateHides(const QObject& child) {
  const QByteArray name = child.objectName().toUtf8();
  return std::any_of(kSearchDialogControls.begin(), kSearchDialogControls.end(),
                     [&name](const ControlTemplate& control) {
                       return control.hidden && name == control.name;
                     });
}

// The search window's node in the accessible tree: a dialog whose children are its controls
// except the ones the template hides (Qt would list those too, marked invisible).
class SearchWindowAccessible : public QAccessibleWidget {
 public:
  explicit SearchWindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Dialog) {}

  int childCount() const override { return static_cast<int>(SpokenChildren().size()); }

  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> children = SpokenChildren();
    // An index out of range gives null instead of reaching past the list.
    if (index < 0 || index >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    // A child that is no widget, or one the filter drops, gives -1, as the list holds no null
    // entries.
    return static_cast<int>(SpokenChildren().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  // Qt's own rule for which children are part of a widget's tree (no windows, no menus), minus
  // the hidden controls.
  QList<QWidget*> SpokenChildren() const {
    // Keeps the order of children(), and indexes count only what passes the filter: of A, a hidden
    // B and C, C is child 1, not 2.
    QList<QWidget*> children;
    for (QObject* object : widget()->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (child == nullptr || child->isWindow() || child->inherits("QMenu") || TemplateHides(*child))
        continue;
      children.append(child);
    }
    return children;
  }
};

// The large display: read as the frequency it last told (DisplayAnnouncer), with the search's
// state in its own.
class FrequencyDisplayAccessible : public QAccessibleWidget {
 public:
  explicit FrequencyDisplayAccessible(QWidget* display) : QAccessibleWidget(display, QAccessible::StaticText) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    // Added on top of the state QAccessibleWidget reports, so focus, visibility and the like are
    // kept.
    DisplayAnnouncer::AddState(*widget(), state);
    return state;
  }
};

QAccessibleInterface* SearchWindowFactory(const QString& className, QObject* object) {
  Q_UNUSED(className);
  if (auto* window = qobject_cast<CVelmoraDlg*>(object)) return new SearchWindowAccessible(window);
  auto* display = qobject_cast<QLabel*>(object);
  if (display != nullptr && DisplayAnnouncer::IsDisplay(*display)) return new FrequencyDisplayAccessible(display);
  // Null leaves the object to Qt's other factories, so ordinary labels and widgets keep their
  // usual interfaces.
  return nullptr;
}

}  // namespace

void MakeControlsSpeak(QWidget& window) {
  for (const SpokenControl& spoken : kSearchWindowSpokenControls) {
    auto* control = window.findChild<QWidget*>(QString::fromUtf8(spoken.name), Qt::FindDirectChildrenOnly);
    if (control == nullptr) continue;
    control->setAccessibleName(QString::fromUtf8(spoken.spokenName));
    if (spoken.toolTip != nullptr) control->setToolTip(QString::fromUtf8(spoken.toolTip));
    if (spoken.label != nullptr) {
      // Without a label of exactly this text the control still has its accessible name.
      if (QLabel* label = LabelWithText(window, spoken.label)) label->setBuddy(control);
    }
  }
}

void InstallSearchWindowAccessibility() {
  // The static's initialiser runs at the first call alone, so each further window can call this
  // from its constructor.
  static const bool installed = [] {
    QAccessible::installFactory(&SearchWindowFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace velmora
