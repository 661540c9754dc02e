#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A dongle that is slow to take a write: the real program searching in the simulated receiver
# whose every write to the dongle takes WRITE_DELAY_MS to return. Reports the steps per second
# the dongle received, how long the window took to answer a request after SECONDS of search,
# how long Esc took to end the program (given up, and the program killed, after 60 s) and
# whether the fields were saved.
#
#   bench/slow_dongle.sh WRITE_DELAY_MS [SECONDS]    uses the build in BUILD_DIR (default: build)
#   PROGRAM=/other/velmora bench/slow_dongle.sh 200  runs another build of the program
set -euo pipefail
delay=${1:?usage: slow_dongle.sh WRITE_DELAY_MS [SECONDS]}
seconds=${2:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

cmake --build "$build" --target velmora simreceiver velmora_e2e_agent -j"$(nproc)" >/dev/null
program=${PROGRAM:-$build/src/app/velmora}
simreceiver=$build/tools/simreceiver/simreceiver
agent=$build/tests/e2e/libvelmora_e2e_agent.so

# shellcheck source=scripts/lib/private-session.sh
. "$root/scripts/lib/private-session.sh"
session_begin slow_dongle
work=$session_dir
# A program stuck in a write may not end on TERM: the simulation is ended with KILL.
sim=
# shellcheck disable=SC2317  # called at the session's end
kill_simulation() { [ -z "$sim" ] || kill -9 "$sim" 2>/dev/null || true; }
session_on_end kill_simulation

session_start_pulse
session_start_xvfb
session_private_profile
session_store_fields 433000 433000 433100 1
conf="$XDG_CONFIG_HOME/Local AppWizard-Generated Applications/velmora.conf"

export VELMORA_AGENT_SOCKET=$work/agent.sock
"$simreceiver" --scenario quiet --write-delay "$delay" --log "$work/reports.log" \
  --preload "$agent" -- "$program" >"$work/output.txt" 2>&1 &
sim=$!

# Prints the reply and, on the second line, the milliseconds it took (or "timeout").
agent_request() { session_agent_request "$@"; }

session_wait_for_window || true  # checked below by the program's pid
vpid=$(pgrep -P "$sim" -f "$program" | head -1)
[ -n "$vpid" ] || { echo "slow_dongle: the window did not come up" >&2; cat "$work/output.txt" >&2; exit 1; }

agent_request 'click IDC_SEARCH_UP' >/dev/null
log0=$(wc -l <"$work/reports.log")
sleep "$seconds"
log1=$(wc -l <"$work/reports.log")
answer=$(agent_request 'text IDC_FREQ_DISPLAY' 120 | tail -1)
shown=$(agent_request 'text IDC_FREQ_DISPLAY' 120 | head -1 | sed 's/^ok //')

closing0=$(date +%s%N)
agent_request 'key - Escape' 120 >/dev/null
closed=no
for _ in $(seq 600); do
  if ! kill -0 "$vpid" 2>/dev/null; then closed=yes; break; fi
  sleep 0.1
done
closing_ms=$(( ($(date +%s%N) - closing0) / 1000000 ))
[ "$closed" = yes ] || kill -9 "$vpid" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
saved=$(sed -n 's/^FreqCurrent=//p' "$conf")

steps=$((log1 - log0))
echo "slow_dongle: writes take $delay ms; $seconds s of search"
echo "  steps: $steps in $seconds s ($(python3 -c "print(f'{$steps / $seconds:.1f}')") steps/s)"
echo "  the window answered a request after $answer ms"
if [ "$closed" = yes ]; then
  echo "  Esc ended the program in $closing_ms ms"
else
  echo "  Esc did not end the program within $closing_ms ms; killed"
fi
echo "  shown $shown, saved FreqCurrent=$saved"
