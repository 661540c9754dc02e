#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program's pace (real window under Xvfb, simulated receiver, private sound server):
# how soon a held search moves on once its channel goes quiet, and the longest pause between two
# steps on a quiet range. Runs two end-to-end search tests RUNS times and sums up the figures
# they print; the tests themselves check only what the search does, never how fast.
#
#   bench/search_pace.sh [RUNS]   RUNS: passes of both tests, default 3
#   BUILD_DIR                     the build folder (default build), with the tests built
#
# Earlier versions of the tests failed above 0.35 s (moving on) and 0.3 s (a pause): a block or
# two plus a tuning; figures above those are worth a look.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${1:-3}
test="$build/tests/e2e/tst_e2e_search"
[ -x "$test" ] || { echo "search_pace: $test is missing; build the tests first" >&2; exit 1; }

# shellcheck source=scripts/lib/private-session.sh
. "$root/scripts/lib/private-session.sh"
session_begin pace
session_start_pulse
session_private_profile

figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
for ((run = 1; run <= runs; run++)); do
  xvfb-run -a -s "-screen 0 1280x1024x24" "$test" \
    search_movesOnByItself_whenTheChannelGoesQuiet search_cyclesTheRingOneStepPerBlock_onAQuietRange 2>&1 |
    sed -n -e 's/^QINFO *: *[^ ]* //p' -e 's/^\(FAIL.*\)/\1/p' >>"$figures" || true
done
grep '^FAIL' "$figures" || true
summary() {  # label, pattern
  grep "$2" "$figures" | sed 's/.*: \([0-9.]*\) s$/\1/' | sort -n |
    awk -v label="$1" '{ v[NR] = $1 } END {
      if (NR == 0) { print label ": no figures"; exit }
      printf "%s: %d figures, median %.3f s, largest %.3f s\n", label, NR, v[int((NR + 1) / 2)], v[NR] }'
}
echo "$runs runs:"
summary "  moved on after the channel went quiet" 'moved on after the channel went quiet'
summary "  longest pause between two steps (quiet range)" 'longest pause between two steps'
