// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader hears of the large frequency display. Its accessible name is the
// frequency last told, not always the one shown: while a search runs the display changes up to
// ten times a second, which would drown everything else, so a new frequency is told at most
// once a second then (the newest one, a second after the last). The search's own changes of
// state, a hold, a stop, a hold's end, are told at once: the frequency, then the display's
// description ("Holding on 433030 kHz") and a state change: busy while a search runs, animated
// while it steps on.
//
// The window's thread only. The display must outlive the announcer.

#include <QAccessible>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;

namespace velmora {

class DisplayAnnouncer final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kRunningIntervalMs = 1000;

  explicit DisplayAnnouncer(QLabel& display, QObject* parent = nullptr);

  // The display shows a new frequency; `searchRuns`: told at most once a second.
  void FrequencyShown(bool searchRuns);
  // The search's state changed to what `description` says. Tells the frequency first if it is
  // not told yet.
  void StateChanged(const QString& description, bool searchRuns, bool stepping);

  // The display's state as told: busy while a search runs, animated while it steps on. Its
  // accessible interface asks.
  static void AddState(const QObject& display, QAccessible::State& state);
  // Whether `object` is a display an announcer speaks for.
  static bool IsDisplay(const QObject& object);

 private:
  void TellFrequency();

  QLabel& m_display;
  QTimer m_later;
  QElapsedTimer m_sinceTold;
};

}  // namespace velmora
