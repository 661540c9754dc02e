# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# A private session for the scripts that run the program or its tests by hand (the demo and the
# measuring scripts in bench/): a scratch folder, a private sound server (PulseAudio's or
# PipeWire's, on a session bus of its own; see scripts/pulse-test-server.sh), a private X server
# and a settings profile of their own, and one clean-up that ends them all however the script
# ends. Sourced, not run:
#
#   . "$root/scripts/lib/private-session.sh"
#   session_begin demo              # makes $session_dir and sets the traps
#   session_start_pulse             # the test sound server; exports its client environment
#   session_start_xvfb              # a private X server; exports DISPLAY and QT_QPA_PLATFORM
#   session_private_profile         # HOME and XDG_CONFIG_HOME inside the folder
#   session_store_fields 433000 433000 433100 1
#   some_helper & session_track $!  # ended with the session
#   session_on_end forget_my_files  # a clean-up of the script's own
#
# It is also the one description of the test server's client environment (session_pulse_env),
# which scripts/pulse-test-server.sh prints.

session_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
session_pulse_script="$session_lib_dir/../pulse-test-server.sh"
session_name=
session_dir=
session_keep=0
session_pids=()
session_end_calls=()

# The environment lines (NAME=value) that point a client at the test server kept in DIR.
session_pulse_env() {
  echo "XDG_RUNTIME_DIR=$1/runtime"
  echo "PULSE_RUNTIME_PATH=$1/runtime/pulse"
  echo "PULSE_SERVER=unix:$1/runtime/pulse/native"
  echo "PULSE_COOKIE=$1/cookie"
}

# session_begin NAME [DIR]: the scratch folder $session_dir is DIR when given (made if missing,
# and kept afterwards for its logs), else a new one under TMPDIR, velmora-NAME.XXXXXX, removed at
# the end. NAME also heads the session's messages. From here on the script's end, by exit or by
# INT, TERM or HUP (status 130), runs session_end.
session_begin() {
  session_name=$1
  if [ -n "${2:-}" ]; then
    mkdir -p "$2"
    session_dir=$(cd "$2" && pwd)
    session_keep=1
  else
    session_dir=$(mktemp -d "${TMPDIR:-/tmp}/velmora-$session_name.XXXXXX")
  fi
  trap session_end EXIT
  trap 'exit 130' INT TERM HUP
}

# session_track PID...: processes to end with the session.
session_track() { session_pids+=("$@"); }

# session_on_end FUNCTION: a clean-up of the script's own that the session's end calls too, after
# the processes and the sound server are ended and before the folder is removed.
session_on_end() { session_end_calls+=("$1"); }

# Ends the tracked processes and the sound server, calls the script's own clean-ups, and removes
# the folder unless it is kept.
session_end() {
  local p call
  for p in "${session_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  "$session_pulse_script" stop "$session_dir/pulse" >/dev/null 2>&1 || true
  for call in "${session_end_calls[@]}"; do "$call" || true; done
  if [ "$session_keep" != 1 ]; then rm -rf "$session_dir"; fi
}

# session_start_pulse [--pulse-only]: starts the test server (scripts/pulse-test-server.sh) in
# $session_dir/pulse and exports its client environment. With --pulse-only only the PULSE_
# variables: XDG_RUNTIME_DIR stays as it is, for a program on the user's own desktop (Wayland and
# D-Bus live there).
# shellcheck disable=SC2120  # the option is optional
session_start_pulse() {
  "$session_pulse_script" start "$session_dir/pulse" >/dev/null
  local line
  while IFS= read -r line; do
    if [ "${1:-}" = --pulse-only ] && [ "${line#PULSE_}" = "$line" ]; then continue; fi
    export "${line?}"
  done < <(session_pulse_env "$session_dir/pulse")
}

# session_start_xvfb: a private X server (1280x1024, 24 bits, no TCP) on a free display, its
# output in $session_dir/xvfb.log; exports DISPLAY and QT_QPA_PLATFORM=xcb. Exits the script when
# the server does not come up within 10 s.
session_start_xvfb() {
  local display
  rm -f "$session_dir/display"
  mkfifo "$session_dir/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$session_dir/display" \
    >"$session_dir/xvfb.log" 2>&1 &
  session_track $!
  if ! read -r -t 10 display <"$session_dir/display"; then
    echo "$session_name: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=:$display QT_QPA_PLATFORM=xcb
}

# session_private_profile: HOME and XDG_CONFIG_HOME inside the folder, so the user's own
# settings are neither read nor written.
session_private_profile() {
  export HOME="$session_dir/home" XDG_CONFIG_HOME="$session_dir/config"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME"
}

# session_store_fields START CURRENT END STEP: the program's settings file in the private
# profile, as a run that ended with those four fields would have left it.
session_store_fields() {
  local folder="$XDG_CONFIG_HOME/Local AppWizard-Generated Applications"
  mkdir -p "$folder"
  printf '[Data]\nFreqStart=%s\nFreqCurrent=%s\nFreqEnd=%s\nFreqStep=%s\n' "$1" "$2" "$3" "$4" \
    >"$folder/velmora.conf"
}

# session_agent_request REQUEST [SECONDS]: sends one request to the automation agent inside the
# program (at $VELMORA_AGENT_SOCKET) and prints its reply on one line and the milliseconds the
# answer took on the next; "none" and "timeout" when no answer came within SECONDS (10).
session_agent_request() {
  /usr/bin/python3 - "$VELMORA_AGENT_SOCKET" "$1" "${2:-10}" <<'PY'
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.settimeout(float(sys.argv[3]))
t0 = time.monotonic()
try:
    s.connect(sys.argv[1])
    s.sendall(sys.argv[2].encode() + b"\n")
    reply = b""
    while not reply.endswith(b"\n"):
        chunk = s.recv(4096)
        if not chunk:
            break
        reply += chunk
    print(reply.decode().strip())
    print(round((time.monotonic() - t0) * 1000))
except (socket.timeout, OSError):
    print("none")
    print("timeout")
PY
}

# session_wait_for_window: waits up to 20 s for the program's window to show its fields;
# fails when it never does.
session_wait_for_window() {
  for _ in $(seq 200); do
    [ -S "$VELMORA_AGENT_SOCKET" ] &&
      [ "$(session_agent_request 'visible IDC_FREQ_START' | head -1)" = "ok 1" ] && return 0
    sleep 0.1
  done
  return 1
}
