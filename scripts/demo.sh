#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Shows Velmora finding channels without any hardware: a private sound server, a simulated
# receiver (fake dongles over umockdev) playing the "demo" scenario, and the program inside it.
# Press ">>" or "<<" in the window; the search stops on each channel while it is on the air and
# moves on when it goes quiet. Closing the window ends the demo and removes everything it
# started. The user's own sound server and saved settings are never touched, and the desktop's
# theme applies as usual.
#
#   scripts/demo.sh [velmora options...]       (BUILD_DIR: the build folder, default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
program="$build/src/app/velmora"
simreceiver="$build/tools/simreceiver/simreceiver"

for f in "$program" "$simreceiver"; do
  [ -x "$f" ] || { echo "demo: $f is missing; build first (scripts/build.sh)" >&2; exit 1; }
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: needs a display (DISPLAY or WAYLAND_DISPLAY)" >&2
  exit 1
fi

# shellcheck source=scripts/lib/private-session.sh
. "$root/scripts/lib/private-session.sh"
session_begin demo
work=$session_dir
demo_store="" made_store_dir=""
# shellcheck disable=SC2317  # called at the session's end
forget_demo_store() {
  [ -z "$demo_store" ] || rm -f "$demo_store" "$demo_store.lock"
  [ -z "$made_store_dir" ] || rmdir "$made_store_dir" 2>/dev/null || true
}
session_on_end forget_demo_store

echo "demo: starting a private sound server..."
# Only the variables that point libpulse at the private server: XDG_RUNTIME_DIR stays as it is,
# since the desktop session (Wayland, D-Bus) lives there.
session_start_pulse --pulse-only
echo "demo: the private sound server is $(pactl info 2>/dev/null | sed -n 's/^Server Name: //p')"

# The program keeps its fields in a file named after the program file, so a copy named
# velmora-demo keeps a store of its own beside the user's velmora.conf and leaves that one as it
# is; the rest of the user's configuration (the desktop's Qt theme, say) stays in reach.
demo_program="$work/velmora-demo"
cp "$program" "$demo_program"
store_dir="${XDG_CONFIG_HOME:-$HOME/.config}/Local AppWizard-Generated Applications"
[ -d "$store_dir" ] || made_store_dir=$store_dir
demo_store="$store_dir/velmora-demo.conf"
mkdir -p "$store_dir"
cat >"$demo_store" <<'CONF'
[Data]
FreqStart=433000
FreqCurrent=433000
FreqEnd=433200
FreqStep=5
CONF

cat <<'TEXT'
demo: on the air (kHz): 433030 (on 6 s of every 10), 433090 (on 4 s of every 7),
      433150 (weak, on from 2 s to 9 s of every 12). Everything else is noise.
demo: press ">>" or "<<" to search, "Stop" to hold, ">" and "<" to tune by hand.
      Close the window to end the demo.
TEXT
status=0
"$simreceiver" --scenario demo --log "$work/reports.log" -- "$demo_program" "$@" || status=$?
exit "$status"
