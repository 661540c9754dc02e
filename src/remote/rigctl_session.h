// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One connection's side of hamlib's network rigctl protocol, as Debian 12's `rigctl -m 2`
// and `rigctld` speak it: one command a line, frequencies in Hz, set commands answered with
// "RPRT 0" or a negative hamlib error number. A line starting with '+' gets the extended
// answer (a "name: arguments" header, labelled values, always an "RPRT n" line).
//
// Known commands (short and long form):
//   F / \set_freq HZ      tune; rounded to the nearest kHz; outside the receiver: RPRT -1
//   f / \get_freq         the frequency last tuned, in Hz
//   l / \get_level NAME   STRENGTH (dB against the hold level) or SQL (hold level, 0..1)
//   L / \set_level SQL X  the hold level as a fraction 0..1 of full scale
//   g / \scan NAME CH     VFO: search up; MEM: channel-list search; STOP: stop
//   G / \vfo_op NAME      UP / DOWN: one step, as ">" and "<"
//   \chk_vfo, \dump_state, \get_powerstat, q / Q (answered, then the connection ends)
// Anything else answers RPRT -11 (not available); a known command with missing, extra or
// unreadable arguments, or a line with control or non-ASCII bytes, answers RPRT -1 and
// changes nothing. Blank lines get no answer.
//
// Not thread-safe; used on the server's thread only. Holds a reference to the target, which
// must outlive it.

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

#include "remote/remote_target.h"

namespace velmora {

// hamlib's error numbers, as sent after "RPRT ".
inline constexpr int kRigOk = 0;
inline constexpr int kRigInvalid = -1;       // RIG_EINVAL
inline constexpr int kRigNotAvailable = -11;  // RIG_ENAVAIL

// The newest peak as integer dB against the hold level, 20*log10(peak/hold), rounded to the
// nearest dB and never below -54 (a silent block). A hold level of 0 counts as 1.
int StrengthDb(std::int32_t peak, std::int32_t holdLevel) noexcept;

struct RigctlReply {
  QByteArray text;     // what to send back, every line ending in '\n'; empty: nothing
  bool close = false;  // end the connection once `text` is sent
};

class RigctlSession {
 public:
  explicit RigctlSession(RemoteTarget& target) noexcept : m_target(target) {}

  // Answers one line, given without its '\n' (a trailing '\r' is ignored).
  RigctlReply Answer(QByteArrayView line);

 private:
  RemoteTarget& m_target;
  // hamlib's own server sends the key=value part of \dump_state only to a client that asked
  // \chk_vfo first (hamlib's net backend does); older clients stop reading before it.
  bool m_vfoChecked = false;
};

}  // namespace velmora
