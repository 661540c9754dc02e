#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Listening latency and CPU on a private sound server: tone bursts (0.2 s on, 0.537 s off) play
# into the default input while listen_latency measures SECONDS (default 30) seconds with
# listening off and as long with it on, to velmora_b. The latency is timed where the output's
# monitor hears it, so it leaves out what a real output's device buffer adds; the server's own
# figure for the listening stream (buffer and output) is printed beside it.
#
#   bench/listen-latency.sh [SECONDS]      uses the build in BUILD_DIR (default: build-bench,
#                                          configured with -DVELMORA_BUILD_BENCH=ON);
#                                          VELMORA_SOUND_SERVER=pipewire for PipeWire's server
set -euo pipefail
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
cmake --build "$build" --target listen_latency -j6 >/dev/null

# shellcheck source=scripts/lib/private-session.sh
. "$root/scripts/lib/private-session.sh"
session_begin listen
work=$session_dir
session_start_pulse
repeats=$(( (2 * seconds + 20) * 1000 / 737 ))
sox -D -n -r 48000 -c 1 -b 16 -e signed -t raw "$work/bursts.raw" \
  synth 0.2 sine 1000 vol 0.5 pad 0 0.537 repeat "$repeats"
pacat --playback --device=velmora_a --raw --format=s16le --rate=48000 --channels=1 \
  --latency-msec=20 "$work/bursts.raw" &
session_track $!
"$build/bench/listen_latency" "$seconds" &
program=$!
# The listening stream's own latency as the server tells it, halfway through listening: what
# the output adds after the audio has left the capture.
sleep $((seconds + 4 + seconds / 2))
pactl list sink-inputs | awk '/^Sink Input/ { latency = "" } /Latency:/ { latency = latency $0 }
  /media.name = "Listening"/ { print "listening stream:" latency }'
wait "$program"
