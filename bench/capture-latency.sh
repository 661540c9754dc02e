#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Capture latency on a private PulseAudio server: tone bursts (0.2 s on, 0.537 s off, so their
# starts drift across the 100 ms blocks) play into the default input while capture_latency
# measures for SECONDS (default 60) seconds.
#
#   bench/capture-latency.sh [SECONDS [BLOCK_FRAMES...]]
#                                          4800 (100 ms, the default), 2400 or 1200; uses the
#                                          build in BUILD_DIR (default: build-bench, configured
#                                          with -DVELMORA_BUILD_BENCH=ON)
set -euo pipefail
seconds=${1:-60}
shift || true
frames=("$@")
[ ${#frames[@]} -gt 0 ] || frames=(4800)
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
cmake --build "$build" --target capture_latency -j"$(nproc)" >/dev/null

# shellcheck source=scripts/lib/private-session.sh
. "$root/scripts/lib/private-session.sh"
session_begin latency
work=$session_dir
session_start_pulse
repeats=$(( (seconds * ${#frames[@]} + 10) * 1000 / 737 ))
sox -D -n -r 48000 -c 1 -b 16 -e signed -t raw "$work/bursts.raw" \
  synth 0.2 sine 1000 vol 0.5 pad 0 0.537 repeat "$repeats"
pacat --playback --device=velmora_a --raw --format=s16le --rate=48000 --channels=1 \
  --latency-msec=20 "$work/bursts.raw" &
session_track $!
for block in "${frames[@]}"; do "$build/bench/capture_latency" "$seconds" "$block"; done
