#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A private PulseAudio server for the tests: its own runtime folder and socket, no D-Bus, never
# exits on idle. Three null sinks, each with a remapped source on its monitor so that it is an
# ordinary capture input, and a stream of zeros playing into each sink so that a new recording
# never stalls on an idle sink.
#
#   pulse-test-server.sh start DIR   start it (DIR holds socket, pid, logs); prints the env to use
#   pulse-test-server.sh stop DIR    stop it and everything it started
#   pulse-test-server.sh env DIR     print the environment lines for clients
#
# Inputs, in the server's order: velmora_in_a (the default), velmora_in_b, velmora_in_c.
# VELMORA_TEST_SERVER_INPUTS="b c" makes only those inputs (the first is the default), so a
# server started again can number its inputs differently; the three sinks are always there.
set -euo pipefail

cmd=${1:?start|stop|env}
dir=${2:?folder}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# shellcheck source=scripts/lib/private-session.sh
. "$(dirname "$0")/lib/private-session.sh"

print_env() { session_pulse_env "$dir"; }

# This script's own pactl and pacat talk to the server it starts.
client_env() {
  local line
  while IFS= read -r line; do export "${line?}"; done < <(print_env)
  # The server keeps its cookie and state under the config folder: never the user's own.
  export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
}

stop_server() {
  if [ -f "$dir/feeders.pid" ]; then
    while read -r p; do kill "$p" 2>/dev/null || true; done <"$dir/feeders.pid"
    rm -f "$dir/feeders.pid"
  fi
  if [ -f "$dir/server.pid" ]; then
    local p
    p=$(cat "$dir/server.pid")
    kill -CONT "$p" 2>/dev/null || true
    kill "$p" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null || true
    rm -f "$dir/server.pid"
  fi
}

case "$cmd" in
  env) print_env ;;
  stop) stop_server ;;
  start)
    stop_server
    rm -rf "$dir/runtime"
    mkdir -p "$dir/runtime/pulse" "$dir/home" "$dir/state"
    chmod 700 "$dir/runtime" "$dir/runtime/pulse"
    client_env
    inputs=${VELMORA_TEST_SERVER_INPUTS:-a b c}
    {
      echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/runtime/pulse/native"
      for x in a b c; do
        X=${x^^}
        echo "load-module module-null-sink sink_name=velmora_$x sink_properties=device.description=Velmora-test-sink-$X rate=48000 channels=1"
      done
      for x in $inputs; do
        X=${x^^}
        echo "load-module module-remap-source source_name=velmora_in_$x master=velmora_$x.monitor source_properties=device.description=Velmora-test-input-$X channels=1 rate=48000"
      done
      echo "set-default-sink velmora_a"
      set -- $inputs
      echo "set-default-source velmora_in_$1"
    } >"$dir/server.pa"
    # As root, the server wants --system unless told otherwise; a private user server is wanted.
    PULSE_STATE_PATH="$dir/state" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
      --disallow-exit=no --disable-shm=yes -F "$dir/server.pa" --log-target=file:"$dir/server.log" \
      --log-level=notice --system=no </dev/null >"$dir/server.out" 2>&1 &
    echo $! >"$dir/server.pid"
    for _ in $(seq 100); do
      pactl info >/dev/null 2>&1 && break
      sleep 0.05
    done
    if ! pactl info >/dev/null 2>&1; then
      echo "pulse-test-server: the server did not start; see $dir/server.log" >&2
      cat "$dir/server.out" "$dir/server.log" >&2 2>/dev/null || true
      stop_server
      exit 1
    fi
    : >"$dir/feeders.pid"
    for s in velmora_a velmora_b velmora_c; do
      pacat --playback --device="$s" --latency-msec=20 --raw --format=s16le --rate=48000 \
        --channels=1 --client-name=velmora-zeros </dev/zero >/dev/null 2>&1 &
      echo $! >>"$dir/feeders.pid"
    done
    print_env
    ;;
  *) echo "usage: $0 start|stop|env DIR" >&2; exit 2 ;;
esac
