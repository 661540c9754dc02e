#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The demo and the tests' private sound servers on a desktop: a session bus is reachable (both
# through DBUS_SESSION_BUS_ADDRESS and, with dbus-x11, through the X server) and a stand-in for
# the user's own PulseAudio holds org.PulseAudio1 on it. Two private servers start side by side,
# the demo starts and shows its window, and once the window is closed the user's server still
# runs, still owns its name and has its own sink and default as before; nothing of the demo's
# session is left running. The private servers are VELMORA_SOUND_SERVER's (see
# scripts/pulse-test-server.sh), so test.sh runs this under each server.
#
#   tst_desktop_session.sh SOURCE_DIR BUILD_DIR [SCREENSHOT.png]   (the demo's window, kept)
set -euo pipefail
src=${1:?source folder}
build=${2:?build folder}
screenshot=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-desktop.XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for d in a b; do "$src/scripts/pulse-test-server.sh" stop "$work/$d" >/dev/null 2>&1 || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$work"/*.log; do [ -f "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }; done
  exit 1
}

# The user's session: its bus, its runtime folder, its PulseAudio.
mkdir -p "$work/user/runtime/pulse" "$work/user/home" "$work/tmp"
chmod 700 "$work/user/runtime"
read -r bus_pid < <(dbus-daemon --session --fork --print-pid --address="unix:path=$work/user/runtime/bus" \
  </dev/null 2>"$work/user-bus.log")
pids+=("$bus_pid")
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/user/runtime/bus"
user_pulse="unix:$work/user/runtime/pulse/native"
owner() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner string:org.PulseAudio1 2>/dev/null | tr -d ' '
}
user_pactl() { PULSE_SERVER=$user_pulse pactl "$@"; }

HOME="$work/user/home" XDG_RUNTIME_DIR="$work/user/runtime" pulseaudio -n --daemonize=no --system=no \
  --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$work/user/runtime/pulse/native" \
  -L "module-null-sink sink_name=user_speakers" </dev/null >"$work/user-pulse.log" 2>&1 &
user_pid=$!
pids+=("$user_pid")
for _ in $(seq 100); do [ -n "$(owner)" ] && user_pactl info >/dev/null 2>&1 && break; sleep 0.1; done
name_owner=$(owner)
[ -n "$name_owner" ] || fail "the stand-in user's PulseAudio did not take org.PulseAudio1"
user_before=$(user_pactl list short sinks | cut -f2; user_pactl get-default-sink)

# The tests' X server, through which dbus-x11 would find a bus too.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=("$!")
read -r -t 20 display <"$work/display" || fail "Xvfb did not start"
export DISPLAY=":$display"

# Two private servers at once, with the bus reachable: both start and answer.
for d in a b; do
  "$src/scripts/pulse-test-server.sh" start "$work/$d" >/dev/null || fail "private server $d did not start"
done
for d in a b; do
  PULSE_SERVER="unix:$work/$d/runtime/pulse/native" pactl get-default-source 2>/dev/null |
    grep -qx velmora_in_a || fail "private server $d does not answer"
done
for d in a b; do "$src/scripts/pulse-test-server.sh" stop "$work/$d"; done

# The demo, as a user on this desktop starts it, in a profile of the test's own.
HOME="$work/user/home" XDG_CONFIG_HOME="$work/user/config" TMPDIR="$work/tmp" BUILD_DIR="$build" \
  QT_QPA_PLATFORM=xcb "$src/scripts/demo.sh" >"$work/demo.log" 2>&1 &
demo=$!
pids+=("$demo")
window=""
for _ in $(seq 300); do
  window=$(xdotool search --name '^Velmora v1\.0' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  kill -0 "$demo" 2>/dev/null || fail "the demo ended before its window showed"
  sleep 0.1
done
[ -n "$window" ] || fail "the demo's window never showed"
grep -q "demo: the private sound server is " "$work/demo.log" || fail "the demo did not name its server"
xwininfo -id "$window" | grep -q 'Map State: IsViewable' || fail "the demo's window is not shown"
if [ -n "$screenshot" ]; then
  sleep 3  # a few levels on the bar
  import -window "$window" "$screenshot"
fi

# Closing the window ends the demo.
xdotool windowfocus --sync "$window" key Escape
for _ in $(seq 100); do kill -0 "$demo" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$demo" 2>/dev/null || fail "the demo did not end when its window closed"
demo_status=0
wait "$demo" || demo_status=$?
[ "$demo_status" = 0 ] || fail "the demo ended with status $demo_status"

# The user's server is there as it was; nothing of the demo's session runs on.
kill -0 "$user_pid" 2>/dev/null || fail "the user's PulseAudio is gone"
[ "$(owner)" = "$name_owner" ] || fail "org.PulseAudio1 changed hands"
[ "$(user_pactl list short sinks | cut -f2; user_pactl get-default-sink)" = "$user_before" ] ||
  fail "the user's server's sinks or default changed"
left=$(pgrep -f "$work/tmp" || true)
[ -z "$left" ] || fail "the demo left processes running: $(ps -o args= -p "${left//$'\n'/,}")"
echo "PASS: $(sed -n 's/^demo: the private sound server is //p' "$work/demo.log") beside the user's PulseAudio"
