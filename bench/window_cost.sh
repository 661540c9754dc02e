#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the program costs beside the floor of its job: the real program (under Xvfb, on a private
# sound server) and parec recording the same input with the same fragments, in the same run,
# first stopped and then searching a quiet range (one step per block). Per sound server and with
# and without a (fake) dongle, it prints the program's CPU time against parec's, each of the
# program's threads in µs per second and wake-ups per second, the window's thread per block in
# µs, allocations and wake-ups, and the program's resident memory.
#
#   bench/window_cost.sh [SECONDS]    each measurement SECONDS long (default 20)
#   WINDOW_COST_SERVERS="pulseaudio"  which servers (default: those installed of pulseaudio,
#                                     pipewire)
#   WINDOW_COST_DONGLES="1 0"         with a fake dongle (1) and without one (0), the default
#   WINDOW_COST_NOISE=300             background noise on every frequency (default 0: a quiet
#                                     range, the level stays put; with noise it moves each block)
#   WINDOW_COST_DIR=/tmp/wc           keeps the logs there (default: a temp dir, removed)
#   BUILD_DIR                         the build folder (default build)
#   WINDOW_COST_PROGRAM=/tmp/velmora  another build of the program (a copy kept from before a
#                                     change), run in place of the build folder's
#   WINDOW_COST_RECORD="off flac wav" what recording hits costs: one channel of 433000..433040
#                                     is on 8 s of every 10 (the same in each run), and the program
#                                     searches with its hits file and with recording off, or
#                                     into a folder as FLAC or WAV (one run each, searching
#                                     only); besides the figures above it prints the hits kept,
#                                     the files, their bytes and seconds, and the bytes per
#                                     minute of kept audio. Unset: the quiet range, as above.
#                                     A mode named again is run again ("off flac off flac")
#
# Allocations are counted by bench/malloc_count.c, preloaded into the program (built here with
# cc); the wake-ups are a thread's voluntary context switches, its CPU time the first field of
# /proc/PID/task/TID/schedstat. Goals, not gates: searching at most 1.2x parec, stopped 1.0x.
# The file writer's thread is velmora-files: with recording on, it encodes the hits' audio.
set -euo pipefail
seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

servers=${WINDOW_COST_SERVERS:-}
if [ -z "$servers" ]; then
  command -v pulseaudio >/dev/null && servers="pulseaudio"
  command -v pipewire-pulse >/dev/null && command -v wireplumber >/dev/null && servers="$servers pipewire"
fi
dongles=${WINDOW_COST_DONGLES:-1 0}
records=${WINDOW_COST_RECORD:-}

cmake --build "$build" --target velmora simreceiver velmora_e2e_agent -j6 >/dev/null
program=${WINDOW_COST_PROGRAM:-$build/src/app/velmora}
simreceiver=$build/tools/simreceiver/simreceiver
agent=$build/tests/e2e/libvelmora_e2e_agent.so
for f in "$program" "$simreceiver" "$agent"; do [ -e "$f" ] || { echo "window_cost: missing $f" >&2; exit 1; }; done

# shellcheck source=scripts/lib/private-session.sh
. "$root/scripts/lib/private-session.sh"
session_begin wincost ${WINDOW_COST_DIR:+"$WINDOW_COST_DIR"}
top=$session_dir
counter=$top/libvelmora_malloc_count.so
cc -O2 -shared -fPIC -Wall -Wextra -o "$counter" "$root/bench/malloc_count.c"

# "tid comm cpu_ns voluntary_switches" for each thread of PID.
threads() {
  local t
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s %s\n' "${t##*/}" "$(tr ' ' '_' <"$t/comm")" "$(cut -d' ' -f1 "$t/schedstat")" \
      "$(awk '/^voluntary_ctxt/ {print $2}' "$t/status")" 2>/dev/null || true
  done
}
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

# snapshot NAME: threads of the program and of parec, the program's allocations and RSS.
snapshot() {
  threads "$vpid" >"$work/$1.program"
  threads "$parec" >"$work/$1.parec"
  rss_kib "$vpid" >"$work/$1.rss"
  date +%s.%N >"$work/$1.time"
  : >"$work/counts.txt"
  kill -USR2 "$vpid"
  for _ in $(seq 50); do grep -q '^-$' "$work/counts.txt" 2>/dev/null && break; sleep 0.02; done
  cp "$work/counts.txt" "$work/$1.mallocs"
}

report() {  # report LABEL BEFORE AFTER
  /usr/bin/python3 - "$work" "$1" "$2" "$3" "$vpid" <<'PY'
import sys
work, label, a, b, vpid = sys.argv[1:6]
def rows(name):
    out = {}
    for line in open(f"{work}/{name}"):
        p = line.split()
        if len(p) == 4:
            out[p[0]] = (p[1], int(p[2]), int(p[3]))
    return out
def mallocs(name):
    out = {}
    for line in open(f"{work}/{name}"):
        p = line.split()
        if len(p) == 2:
            out[p[0]] = int(p[1])
    return out
wall = float(open(f"{work}/{b}.time").read()) - float(open(f"{work}/{a}.time").read())
blocks = wall / 0.1
def spent(kind):
    before, after = rows(f"{a}.{kind}"), rows(f"{b}.{kind}")
    per = []
    for tid, (comm, ns, wakes) in after.items():
        ns0, w0 = (before[tid][1], before[tid][2]) if tid in before else (0, 0)
        per.append((tid, comm, (ns - ns0) / 1e3 / wall, (wakes - w0) / wall))
    return per
prog, floor = spent("program"), spent("parec")
prog_us, floor_us = sum(p[2] for p in prog), sum(p[2] for p in floor)
m0, m1 = mallocs(f"{a}.mallocs"), mallocs(f"{b}.mallocs")
rss = int(open(f"{work}/{b}.rss").read()) / 1024
print(f"  {label}: program {prog_us:.0f} µs/s, parec {floor_us:.0f} µs/s, ratio {prog_us / max(floor_us, 1):.2f}x;"
      f" RSS {rss:.1f} MiB")
for tid, comm, us, wakes in sorted(prog, key=lambda p: -p[2]):
    if us < 1 and wakes < 0.5:
        continue
    allocs = (m1.get(tid, 0) - m0.get(tid, 0)) / wall
    print(f"    {comm:<16} {us:8.0f} µs/s {wakes:7.1f} wake-ups/s {allocs:8.1f} allocs/s")
for tid, comm, us, wakes in floor:
    print(f"    (parec) {comm:<8} {us:8.0f} µs/s {wakes:7.1f} wake-ups/s")
main = next(p for p in prog if p[0] == vpid)
allocs = (m1.get(vpid, 0) - m0.get(vpid, 0)) / blocks
print(f"    window thread per block: {main[2] * wall / blocks:.0f} µs, {allocs:.1f} allocs,"
      f" {main[3] * wall / blocks:.2f} wake-ups")
PY
}

# kept HITS_CSV DIR: the hits in the hits file, the recordings in DIR, their bytes and seconds.
kept() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import os, subprocess, sys
hits_csv, folder = sys.argv[1:3]
hits = max(0, sum(1 for _ in open(hits_csv)) - 1) if os.path.exists(hits_csv) else 0
files = [os.path.join(d, f) for d, _, names in os.walk(folder) for f in names] if os.path.isdir(folder) else []
if not files:
    print(f"    hits {hits}, no recordings")
    sys.exit()
size = sum(os.path.getsize(f) for f in files)
seconds = sum(float(subprocess.run(["soxi", "-D", f], capture_output=True, text=True).stdout or 0) for f in files)
per_minute = size / seconds * 60 if seconds else 0
print(f"    hits {hits}, {len(files)} recordings, {size} bytes, {seconds:.1f} s of audio:"
      f" {per_minute:,.0f} bytes per minute of kept audio")
PY
}

session_start_xvfb
session_private_profile
echo "window_cost: $seconds s per measurement; servers: $servers; dongles: $dongles${records:+; recording: $records}"
for server in $servers; do
  # Each dongle with each recording mode ("none": the quiet range).
  for run in $(for d in $dongles; do for r in ${records:-none}; do echo "$d:$r"; done; done); do
    dongle=${run%%:*} record=${run#*:}
    work=$top/$server-$dongle${records:+-$record}
    n=1 again=
    while [ -e "$work$again" ]; do n=$((n + 1)) again=-$n; done  # a mode named twice runs twice
    work=$work$again
    mkdir -p "$work"
    "$root/scripts/pulse-test-server.sh" stop "$top/pulse" >/dev/null 2>&1 || true
    VELMORA_SOUND_SERVER=$server session_start_pulse
    args=()
    if [ "$record" = none ]; then
      session_store_fields 433000 433000 433100 1
    else
      # A shorter range: the search comes back to the channel 4 s after a hold, and holds
      # there about 5 s of every 10, as long as a spoken message.
      session_store_fields 433000 433000 433040 1
      args=(--hits="$work/hits.csv")
      mkdir -p "$work/recordings"
      [ "$record" = off ] || args+=(--record "$work/recordings")
      if [ "$record" = wav ]; then
        printf '[Options]\nRecordFormat=wav\n' >>"$XDG_CONFIG_HOME/Local AppWizard-Generated Applications/velmora.conf"
      fi
    fi

    parec --device=velmora_in_a --raw --format=s16le --rate=48000 --channels=1 --latency-msec=20 \
      >/dev/null 2>"$work/parec.log" &
    parec=$!
    session_track "$parec"

    export VELMORA_AGENT_SOCKET=$work/agent.sock VELMORA_MALLOC_COUNT_FILE=$work/counts.txt
    echo "noise ${WINDOW_COST_NOISE:-0}" >"$work/scenario.txt"
    [ "$record" = none ] || echo "channel 433030 level 12000 on 0-8s every 10s" >>"$work/scenario.txt"
    "$simreceiver" --scenario "$work/scenario.txt" --dongles "$dongle" --log "$work/reports.log" \
      --preload "$agent" --preload "$counter" -- "$program" "${args[@]}" >"$work/output.txt" 2>&1 &
    sim=$!
    session_track "$sim"
    session_wait_for_window || { echo "window_cost: the window did not come up" >&2; cat "$work/output.txt" >&2; exit 1; }
    vpid=$(pgrep -P "$sim" -f "$program" | head -1)

    echo "$server, $([ "$dongle" = 1 ] && echo "a fake dongle" || echo "no dongle")${records:+, recording $record}:"
    sleep 3  # past the start-up
    if [ "$record" = none ]; then
      snapshot s0
      sleep "$seconds"
      snapshot s1
      report stopped s0 s1
    fi
    session_agent_request 'click IDC_SEARCH_UP' >/dev/null
    sleep 3
    snapshot r0
    sleep "$seconds"
    snapshot r1
    report searching r0 r1

    session_agent_request 'key - Escape' >/dev/null
    wait "$sim" || true
    [ "$record" = none ] || kept "$work/hits.csv" "$work/recordings"
    kill "$parec" 2>/dev/null || true
    wait "$parec" 2>/dev/null || true
    "$root/scripts/pulse-test-server.sh" stop "$top/pulse" >/dev/null 2>&1 || true
  done
done
