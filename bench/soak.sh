#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Soak run: the real program searching for MINUTES minutes inside the simulated receiver, on a
# private PulseAudio server and a private X server, with channels that come and go. Reports the
# program's CPU use, its resident memory at the start and the end, the blocks the run should
# have delivered against the steps taken and the blocks spent holding, and how many holds were
# on a channel that was on.
#
#   bench/soak.sh MINUTES            uses the build in BUILD_DIR (default: build)
#   SOAK_DIR=/tmp/soak bench/soak.sh 30   keeps logs and the report there (default: a temp dir)
#   SOAK_HITS=1 bench/soak.sh 5      the program also appends its hits to a file (--hits)
#
# Needs velmora, simreceiver and the e2e automation agent built (it builds them if missing).
set -euo pipefail
minutes=${1:?usage: soak.sh MINUTES}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# shellcheck source=scripts/lib/private-session.sh
. "$root/scripts/lib/private-session.sh"
# The folder is kept either way: it holds the logs and the report.
session_begin soak "${SOAK_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/velmora-soak.XXXXXX")}"
work=$session_dir

cmake --build "$build" --target velmora simreceiver velmora_e2e_agent -j"$(nproc)" >/dev/null
program=$build/src/app/velmora
simreceiver=$build/tools/simreceiver/simreceiver
agent=$build/tests/e2e/libvelmora_e2e_agent.so
for f in "$program" "$simreceiver" "$agent"; do [ -e "$f" ] || { echo "soak: missing $f" >&2; exit 1; }; done

# Sound: a private server; X: a private display.
session_start_pulse
session_start_xvfb

# A profile of its own, with the range stored as a previous run left it: 433000..433100, step 1
# (a lap of the ring takes 10 s).
session_private_profile
session_store_fields 433000 433000 433100 1

# Channels that come and go with periods that do not divide one another, one of them barely
# above the hold level.
cat >"$work/scenario.txt" <<'EOF'
noise 300
channel 433012 level 12000 on 0-3s every 7s
channel 433037 level 9000 on 2-6s every 11s
channel 433061 level 20000 on 5-9s every 13s
channel 433088 level 1500 on 0-2s,8-12s every 17s
EOF

program_args=()
rm -f "$work/hits.csv"
[ "${SOAK_HITS:-0}" = 1 ] && program_args=(--hits "$work/hits.csv")

export VELMORA_AGENT_SOCKET=$work/agent.sock
"$simreceiver" --scenario "$work/scenario.txt" --log "$work/reports.log" --preload "$agent" \
  -- "$program" "${program_args[@]}" >"$work/output.txt" 2>&1 &
sim=$!
session_track "$sim"

agent_request() { session_agent_request "$@" | head -1; }

session_wait_for_window || { echo "soak: the window did not come up" >&2; cat "$work/output.txt" >&2; exit 1; }
vpid=$(pgrep -P "$sim" -f "$program" | head -1)
[ -n "$vpid" ] || { echo "soak: cannot find the program's process" >&2; exit 1; }

stat_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# "name ticks wakeups" for each of the program's threads.
thread_usage() {
  for t in /proc/"$1"/task/*; do
    echo "$(tr ' ' '_' <"$t/comm") $(awk '{print $14 + $15}' "$t/stat") $(awk '/^voluntary_ctxt/ {print $2}' "$t/status")"
  done
}
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
hwm_kib() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }

agent_request 'click IDC_SEARCH_UP' >/dev/null
sleep 5  # past the start-up
t0=$(date +%s.%N); ticks0=$(stat_ticks "$vpid"); rss0=$(rss_kib "$vpid"); thread_usage "$vpid" >"$work/threads0"
log0=$(wc -l <"$work/reports.log")
echo "soak: searching for $minutes min (program pid $vpid, display $DISPLAY, logs in $work)"
sleep $((minutes * 60))
t1=$(date +%s.%N); ticks1=$(stat_ticks "$vpid"); rss1=$(rss_kib "$vpid"); hwm=$(hwm_kib "$vpid")
thread_usage "$vpid" >"$work/threads1"

closing0=$(date +%s%N)
agent_request 'key - Escape' >/dev/null
status=0
wait "$sim" || status=$?
closing_ms=$(( ($(date +%s%N) - closing0) / 1000000 ))

/usr/bin/python3 - "$work" "$t0" "$t1" "$ticks0" "$ticks1" "$(getconf CLK_TCK)" "$rss0" "$rss1" \
  "$hwm" "$log0" "$closing_ms" "$status" "$(nproc)" <<'PY' | tee "$work/report.txt"
import re, sys
work = sys.argv[1]
t0, t1 = float(sys.argv[2]), float(sys.argv[3])
ticks0, ticks1, hz = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
rss0, rss1, hwm, log0 = int(sys.argv[7]), int(sys.argv[8]), int(sys.argv[9]), int(sys.argv[10])
closing_ms, status, cores = int(sys.argv[11]), int(sys.argv[12]), int(sys.argv[13])

# The scenario: which channel is on when.
channels = []
for line in open(f"{work}/scenario.txt"):
    m = re.match(r"channel (\d+) level (\d+) on (\S+) every (\d+)s", line)
    if m:
        spans = []
        for span in m.group(3).split(","):
            a, b = span.rstrip("s").split("-")
            spans.append((float(a), float(b.rstrip("s"))))
        channels.append((int(m.group(1)), int(m.group(2)), spans, float(m.group(4))))

def on_air(khz, t):
    for f, level, spans, period in channels:
        if f == khz and level > 1024:
            phase = t % period
            if any(a <= phase < b for a, b in spans):
                return True
    return False

reports = []
for i, line in enumerate(open(f"{work}/reports.log")):
    parts = line.split()
    if i >= log0 and len(parts) > 4 and parts[1] == "dongle" and parts[4] != "-":
        reports.append((float(parts[0]), int(parts[4])))
if len(reports) < 2:
    sys.exit("soak: too few reports in the log")
first, last = reports[0][0], reports[-1][0]
span = last - first
expected_blocks = span / 0.1
steps = len(reports) - 1

# A pause of more than a block and a half between two reports is a hold (or lost blocks).
holds = on_channel = one_past = elsewhere = 0
held_blocks = 0.0
longest_quiet_gap = 0.0
for (ta, fa), (tb, fb) in zip(reports, reports[1:]):
    gap = tb - ta
    if gap > 0.15:
        holds += 1
        held_blocks += round(gap / 0.1) - 1
        mid = ta + 0.15
        if on_air(fa, mid):
            on_channel += 1
        elif on_air(fa - 1, mid):
            one_past += 1
        else:
            elsewhere += 1
    else:
        longest_quiet_gap = max(longest_quiet_gap, gap)

# Channels passed over while on: tuned, on air for the whole next block, yet stepped at once.
missed = 0
for (ta, fa), (tb, fb) in zip(reports, reports[1:]):
    if tb - ta <= 0.15 and on_air(fa, ta - 0.05) and on_air(fa, ta + 0.25):
        missed += 1

wall = t1 - t0
cpu = (ticks1 - ticks0) / hz / wall * 100
accounted = steps + held_blocks
print(f"soak: {wall / 60:.1f} min on {cores} cores")
print(f"  CPU: {cpu:.2f} % of one core (program only)")
before = {l.split()[0]: l.split()[1:] for l in open(f"{work}/threads0")}
for line in open(f"{work}/threads1"):
    name, ticks, wakeups = line.split()
    if name in before:
        t = (int(ticks) - int(before[name][0])) / hz / wall * 100
        w = (int(wakeups) - int(before[name][1])) / wall
        print(f"    thread {name}: {t:.2f} % of one core, {w:.0f} wake-ups/s")
print(f"  resident memory: {rss0 / 1024:.1f} MiB at start, {rss1 / 1024:.1f} MiB at end, peak {hwm / 1024:.1f} MiB")
print(f"  blocks: {expected_blocks:.0f} in {span:.1f} s of tuning; steps {steps}, blocks held {held_blocks:.0f};"
      f" unaccounted {expected_blocks - accounted:+.0f}")
print(f"  longest pause between two steps outside holds: {longest_quiet_gap * 1000:.0f} ms")
print(f"  holds: {holds}; on a channel that was on {on_channel}, one step past one {one_past}, elsewhere {elsewhere}")
print(f"  channels stepped over while on: {missed}")
print(f"  Esc closed the program in {closing_ms} ms, exit status {status}")
try:
    with open(f"{work}/hits.csv") as hits:
        print(f"  hits file: {sum(1 for _ in hits) - 1} hits written")
except FileNotFoundError:
    print("  hits file: none")
PY
