// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/display_announcer.h"

#include <QAccessible>
#include <QLabel>
#include <QVariant>

namespace velmora {
namespace {

constexpr char kDisplayProperty[] = "velmoraFrequencyDisplay";
constexpr char kRunsProperty[] = "velmoraSearchRuns";
constexpr char kSteppingProperty[] = "velmoraSearchSteps";

}  // namespace

DisplayAnnouncer::DisplayAnnouncer(QLabel& display, QObject* parent) : QObject(parent), m_display(display) {
  // A label with a name of its own tells no change of its text; the name is set here only.
  m_display.setAccessibleName(m_display.text());
  // Its interface, if one was made while the window was being built, is made again now that
  // it is known as the display (see IsDisplay).
  m_display.setProperty(kDisplayProperty, true);
  if (QAccessible::isActive()) {
    QAccessible::deleteAccessibleInterface(
        QAccessible::uniqueId(QAccessible::queryAccessibleInterface(&m_display)));
  }
  m_later.setSingleShot(true);
  connect(&m_later, &QTimer::timeout, this, &DisplayAnnouncer::TellFrequency);
}

void DisplayAnnouncer::FrequencyShown(bool searchRuns) {
  if (!searchRuns || !m_sinceTold.isValid() || m_sinceTold.elapsed() >= kRunningIntervalMs) {
    TellFrequency();
    return;
  }
  if (!m_later.isActive())
    m_later.start(static_cast<int>(kRunningIntervalMs - m_sinceTold.elapsed()));
}

void DisplayAnnouncer::TellFrequency() {
  m_later.stop();
  if (m_display.accessibleName() == m_display.text()) return;
  m_display.setAccessibleName(m_display.text());
  m_sinceTold.start();
}

void DisplayAnnouncer::StateChanged(const QString& description, bool searchRuns, bool stepping) {
  TellFrequency();
  if (m_display.accessibleDescription() != description) m_display.setAccessibleDescription(description);
  QAccessible::State changed;
  changed.busy = m_display.property(kRunsProperty).toBool() != searchRuns;
  changed.animated = m_display.property(kSteppingProperty).toBool() != stepping;
  if (!changed.busy && !changed.animated) return;
  m_display.setProperty(kRunsProperty, searchRuns);
  m_display.setProperty(kSteppingProperty, stepping);
  QAccessibleStateChangeEvent event(&m_display, changed);
  QAccessible::updateAccessibility(&event);
}

bool DisplayAnnouncer::IsDisplay(const QObject& object) {
  return object.property(kDisplayProperty).toBool();
}

void DisplayAnnouncer::AddState(const QObject& display, QAccessible::State& state) {
  state.busy = display.property(kRunsProperty).toBool();
  state.animated = display.property(kSteppingProperty).toBool();
}

}  // namespace velmora
