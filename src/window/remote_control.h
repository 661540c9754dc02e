// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Remote control of the search window: the rigctl server (remote/rigctl_server.h) and what it
// may do, which is what the window's own buttons do. A remote tuning stops a running search and
// Measure and tunes as ">" would, keeping the fields' range, so it shows in the large display
// and "Current:" and is saved at exit like any other; "g VFO 0" is ">>", "g STOP 0" is "Stop",
// "G UP" and "G DOWN" are ">" and "<". A remote hold level (L SQL) takes effect at once and is
// saved with the options when the window ends, not on every change: a client may set it many
// times a second. There is no channel list to search yet, so "g MEM 0" is not available.
//
// The window's thread only. The window must outlive this object.

#include <QString>
#include <cstdint>
#include <memory>
#include <ostream>

#include "remote/remote_target.h"
#include "remote/rigctl_server.h"

namespace velmora {

class CVelmoraDlg;

class RemoteControl final : public RemoteTarget {
 public:
  explicit RemoteControl(CVelmoraDlg& window) noexcept;
  ~RemoteControl() override;

  // Starts serving with `options`, unless a server runs already. What the user should know (no
  // IPv6, no authentication on another address, a port that cannot be listened on) goes to
  // `err`, one line each. False when it could not listen; the window goes on without it.
  bool Start(const RigctlServerOptions& options, std::ostream& err);
  // Stops serving and drops every client; the status line stops saying so.
  void Stop();
  bool Running() const noexcept { return m_server != nullptr; }
  // The port served on; 0 while not running.
  quint16 Port() const;

  // RemoteTarget
  std::int32_t FrequencyKHz() const override;
  bool TuneTo(std::int32_t kHz) override;
  std::int32_t NewestPeak() const override;
  std::int32_t HoldLevel() const override;
  void SetHoldLevel(std::int32_t level) override;
  bool StartSearchUp() override;
  bool StartListSearch() override;
  void StopSearch() override;
  void TuneStepUp() override;
  void TuneStepDown() override;
  void RemoteClientsChanged(int count) override;

 private:
  CVelmoraDlg& m_window;
  std::unique_ptr<RigctlServer> m_server;
};

}  // namespace velmora
