#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A private sound server for the tests, the demo and the benchmarks, served through PulseAudio's
# protocol: PulseAudio itself, or PipeWire with its PulseAudio interface (pipewire,
# pipewire-pulse, wireplumber). Three null sinks, each with a remapped source on its monitor so
# that it is an ordinary capture input, and a stream of zeros playing into each sink so that a
# new recording never stalls on an idle sink. It never exits on idle.
#
#   pulse-test-server.sh start DIR   start it (DIR holds socket, pid, logs); prints the env to use
#   pulse-test-server.sh stop DIR    stop it and everything it started
#   pulse-test-server.sh env DIR     print the environment lines for clients
#
# VELMORA_SOUND_SERVER=pulseaudio or pipewire chooses the server; unset, it is PulseAudio where
# that is installed, else PipeWire. The server keeps out of the user's own session: it runs
# without a display, on a session bus of its own (a private dbus-daemon, ended with it), with
# runtime, config, state and cookie folders inside DIR. So it neither meets the user's own sound
# server (which holds its names on the user's bus) nor another private one.
#
# Inputs, in the server's order: velmora_in_a (the default), velmora_in_b, velmora_in_c.
# VELMORA_TEST_SERVER_INPUTS="b c" makes only those inputs (the first is the default), so a
# server started again can number its inputs differently; the three sinks are always there.
# server.pid names the process that serves the clients (pulseaudio, or pipewire-pulse): a test
# may freeze or kill it.
set -euo pipefail

cmd=${1:?start|stop|env}
dir=${2:?folder}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# shellcheck source=scripts/lib/private-session.sh
. "$(dirname "$0")/lib/private-session.sh"

print_env() { session_pulse_env "$dir"; }

# This script's own pactl and pacat, and the servers it starts, see only the private session.
private_env() {
  local line
  while IFS= read -r line; do export "${line?}"; done < <(print_env)
  export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_STATE_HOME="$dir/state" \
    XDG_DATA_HOME="$dir/home/.local/share" PIPEWIRE_RUNTIME_DIR="$dir/runtime" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/runtime/bus"
  unset DISPLAY WAYLAND_DISPLAY XAUTHORITY PIPEWIRE_REMOTE
}

which_server() {
  case "${VELMORA_SOUND_SERVER:-}" in
    pulseaudio | pipewire) echo "$VELMORA_SOUND_SERVER" ;;
    "") if command -v pulseaudio >/dev/null; then echo pulseaudio; else echo pipewire; fi ;;
    *) echo "pulse-test-server: VELMORA_SOUND_SERVER takes pulseaudio or pipewire" >&2; exit 2 ;;
  esac
}

stop_server() {
  local p
  if [ -f "$dir/feeders.pid" ]; then
    while read -r p; do kill "$p" 2>/dev/null || true; done <"$dir/feeders.pid"
    rm -f "$dir/feeders.pid"
  fi
  # The server first, then what it needs (PipeWire's core, the bus).
  for f in server.pid session.pids; do
    [ -f "$dir/$f" ] || continue
    while read -r p; do
      kill -CONT "$p" 2>/dev/null || true
      kill "$p" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$p" 2>/dev/null || true
    done < <(tac "$dir/$f")
    rm -f "$dir/$f"
  done
}

fail() {
  echo "pulse-test-server: $1; see $dir" >&2
  cat "$dir"/*.log >&2 2>/dev/null || true
  stop_server
  exit 1
}

# A bus of the session's own: nothing on it is started on demand, nobody else is on it.
start_bus() {
  cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/runtime/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  local pid
  pid=$(dbus-daemon --config-file="$dir/bus.conf" --fork --print-pid </dev/null 2>"$dir/bus.log") ||
    fail "the private session bus did not start"
  echo "$pid" >>"$dir/session.pids"
}

start_pulseaudio() {
  {
    echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/runtime/pulse/native"
    modules
    echo "set-default-sink velmora_a"
    echo "set-default-source velmora_in_$first"
  } >"$dir/server.pa"
  # As root, the server wants --system unless told otherwise; a private user server is wanted.
  PULSE_STATE_PATH="$dir/state" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --disallow-exit=no --disable-shm=yes -F "$dir/server.pa" --log-target=file:"$dir/server.log" \
    --log-level=notice --system=no </dev/null >"$dir/server.out" 2>&1 &
  echo $! >"$dir/server.pid"
  wait_for_server
}

start_pipewire() {
  # PipeWire's core with no devices of its own: only the nodes the tests make.
  cat >"$dir/pipewire.conf" <<'CONF'
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    default.clock.rate = 48000
    default.clock.allowed-rates = [ 48000 ]
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Dummy-Driver
               node.group = pipewire.dummy priority.driver = 20000 } }
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Freewheel-Driver
               priority.driver = 19000 node.group = pipewire.freewheel node.freewheel = true } }
]
CONF
  cat >"$dir/pipewire-pulse.conf" <<CONF
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse
      args = { server.address = [ "unix:$dir/runtime/pulse/native" ] } }
]
CONF
  # WirePlumber links the streams; it must not take the machine's sound cards, cameras or
  # Bluetooth devices (the user's own server has those). These run before its enabling step.
  mkdir -p "$XDG_CONFIG_HOME/wireplumber/main.lua.d" "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d"
  printf 'alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n' \
    >"$XDG_CONFIG_HOME/wireplumber/main.lua.d/51-velmora-no-devices.lua"
  echo 'bluez_monitor.enabled = false' >"$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/51-velmora-no-devices.lua"

  pipewire -c "$dir/pipewire.conf" </dev/null >"$dir/pipewire.log" 2>&1 &
  echo $! >>"$dir/session.pids"
  for _ in $(seq 100); do [ -S "$dir/runtime/pipewire-0" ] && break; sleep 0.05; done
  [ -S "$dir/runtime/pipewire-0" ] || fail "PipeWire did not start"
  wireplumber </dev/null >"$dir/wireplumber.log" 2>&1 &
  echo $! >>"$dir/session.pids"
  pipewire-pulse -c "$dir/pipewire-pulse.conf" </dev/null >"$dir/server.log" 2>&1 &
  echo $! >"$dir/server.pid"
  wait_for_server
  local line
  while IFS= read -r line; do
    # shellcheck disable=SC2086  # the module's arguments are words
    pactl $line >/dev/null || fail "pactl $line failed"
  done < <(modules; echo "set-default-sink velmora_a"; echo "set-default-source velmora_in_$first")
}

# The sinks and inputs, as server commands. PipeWire makes a remapped source stereo unless told
# it is mono, and its mono-stereo-mono mixing would raise the level by 3 dB.
modules() {
  local x X
  for x in a b c; do
    X=${x^^}
    echo "load-module module-null-sink sink_name=velmora_$x sink_properties=device.description=Velmora-test-sink-$X rate=48000 channels=1 channel_map=mono"
  done
  for x in $inputs; do
    X=${x^^}
    echo "load-module module-remap-source source_name=velmora_in_$x master=velmora_$x.monitor source_properties=device.description=Velmora-test-input-$X channels=1 channel_map=mono rate=48000"
  done
}

wait_for_server() {
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  pactl info >/dev/null 2>&1 || fail "the server did not start"
}

case "$cmd" in
  env) print_env ;;
  stop) stop_server ;;
  start)
    server=$(which_server)
    stop_server
    rm -rf "$dir/runtime" "$dir/state"
    mkdir -p "$dir/runtime/pulse" "$dir/home/.config" "$dir/state"
    chmod 700 "$dir/runtime" "$dir/runtime/pulse"
    private_env
    inputs=${VELMORA_TEST_SERVER_INPUTS:-a b c}
    read -r first _ <<<"$inputs"
    start_bus
    "start_$server"
    # The default input must be the one asked for before anyone records from it.
    for _ in $(seq 100); do
      [ "$(pactl get-default-source 2>/dev/null)" = "velmora_in_$first" ] && break
      sleep 0.05
    done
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
