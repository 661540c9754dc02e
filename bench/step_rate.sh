#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Step rate of the real program on a quiet range: steps a second at each step time, from the
# simulated receiver's log (real window under Xvfb, private sound server). 100 ms steps should
# give 10.0 a second, 50 ms 20.0, 25 ms 40.0.
#
#   bench/step_rate.sh [SECONDS] [STEP_TIME_MS...]   default 30 s, step times 100 50 25
#   BUILD_DIR         the build folder (default build), with the tests built
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
seconds=${1:-30}
shift || true
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(100 50 25)
test="$build/tests/e2e/tst_e2e_search"
[ -x "$test" ] || { echo "step_rate: $test is missing; build the tests first" >&2; exit 1; }

# shellcheck source=scripts/lib/private-session.sh
. "$root/scripts/lib/private-session.sh"
session_begin steprate
session_start_pulse
session_private_profile

for step in "${steps[@]}"; do
  echo "step time $step ms, $seconds s:"
  VELMORA_STEP_SECONDS=$seconds VELMORA_E2E_SETTINGS_EXTRA=$'[Options]\nStepTimeMs='"$step"$'\n' \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$test" search_stepsOncePerBlock_forAsLongAsItRuns 2>&1 |
    sed -n -e 's/^QINFO *: *[^ ]* /  /p' -e 's/^\(Totals.*\)/  \1/p' || true
done
