// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A RemoteTarget that keeps its state in plain members and writes down every call that asks
// the program to do something ("TuneTo 433100", "StartSearchUp", ...), in order.

#include <QString>
#include <QStringList>
#include <cstdint>

#include "remote/remote_target.h"

namespace velmora::fake {

// Answers the remote side from plain public members, which a test sets before a call and inspects
// after it. Requests to tune, step, search or set the hold level go into `calls` with their
// argument, whether or not they are granted. Reads stay out of that list, and so do client counts,
// which have a list of their own.
class FakeRemoteTarget : public RemoteTarget {
 public:
  std::int32_t FrequencyKHz() const override {
    ++frequencyReads;
    return frequencyKHz;
  }
  bool TuneTo(std::int32_t kHz) override {
    calls << QStringLiteral("TuneTo %1").arg(kHz);
    // A refusal is logged too, but frequencyKHz keeps its value, so FrequencyKHz() still reports
    // the last accepted tuning.
    if (!acceptsTuning) return false;
    frequencyKHz = kHz;
    return true;
  }
  std::int32_t NewestPeak() const override { return peak; }
  std::int32_t HoldLevel() const override { return holdLevel; }
  void SetHoldLevel(std::int32_t level) override {
    calls << QStringLiteral("SetHoldLevel %1").arg(level);
    holdLevel = level;
  }
  bool StartSearchUp() override {
    calls << QStringLiteral("StartSearchUp");
    return canSearch;
  }
  bool StartListSearch() override {
    calls << QStringLiteral("StartListSearch");
    return hasList;
  }
  void StopSearch() override { calls << QStringLiteral("StopSearch"); }
  void TuneStepUp() override { calls << QStringLiteral("TuneStepUp"); }
  void TuneStepDown() override { calls << QStringLiteral("TuneStepDown"); }
  void RemoteClientsChanged(int count) override {
    clients = count;
    clientCounts << count;
  }

  std::int32_t frequencyKHz = 433100;
  std::int32_t peak = 512;
  std::int32_t holdLevel = 1024;
  bool acceptsTuning = true;
  bool canSearch = true;
  bool hasList = true;

  QStringList calls;
  // Mutable because FrequencyKHz() is const and still counts its reads.
  mutable long frequencyReads = 0;
  int clients = 0;
  QList<int> clientCounts;
};

}  // namespace velmora::fake
