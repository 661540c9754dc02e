#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Hold accuracy of the real program: how often a search started a few steps away from the one
# active channel settles exactly on it, one step past it, elsewhere, or never. Runs the
# end-to-end hold test (real window under Xvfb, simulated receiver, private sound server).
#
#   bench/hold_accuracy.sh [RUNS] [AUDIO_DELAY_MS[:RECEIVER_DELAY_MS[:STEP_TIME_MS]]...]
#     RUNS               runs per direction (up and down), default 50
#     AUDIO_DELAY_MS     how late the simulated receiver's audio follows each tuning, one pass
#                        per value (default 0); e.g. "0 60 80 100 120" shows the program's margin
#     RECEIVER_DELAY_MS  the program's "Receiver delay" option for that pass (default 0); the
#                        simulator's real latency is its audio delay plus about 30 ms of queue,
#                        e.g. "300:330"
#     STEP_TIME_MS       the program's step time for that pass (100, 50 or 25; default 100),
#                        e.g. "150:180:25"
#   BUILD_DIR         the build folder (default build), with the tests built
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${1:-50}
shift || true
delays=("$@")
[ ${#delays[@]} -gt 0 ] || delays=(0)
test="$build/tests/e2e/tst_e2e_search"
[ -x "$test" ] || { echo "hold_accuracy: $test is missing; build the tests first" >&2; exit 1; }

# shellcheck source=scripts/lib/private-session.sh
. "$root/scripts/lib/private-session.sh"
session_begin hold
session_start_pulse
session_private_profile

for pass in "${delays[@]}"; do
  IFS=: read -r delay option step <<<"$pass"
  option=${option:-0}
  step=${step:-100}
  echo "audio delay $delay ms, receiver delay option $option ms, step time $step ms, $runs runs per direction:"
  VELMORA_HOLD_RUNS=$runs VELMORA_E2E_SIM_OPTIONS="--audio-delay $delay" \
    VELMORA_E2E_SETTINGS_EXTRA=$'[Options]\nReceiverDelayMs='"$option"$'\nStepTimeMs='"$step"$'\n' \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$test" search_holdsOnTheChannel_inEveryRun 2>&1 |
    sed -n -e 's/^QINFO *: *[^ ]* /  /p' -e 's/^\(Totals.*\)/  \1/p' || true
done
