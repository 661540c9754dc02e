#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time of the real program under a private X server and a private PulseAudio server:
# from launching the executable to its window being shown, and to the first measured block on
# the level bar. Runs it RUNS times (default 10) and prints each and the median.
#
#   bench/startup.sh [RUNS [ARGS...]]   uses the build in BUILD_DIR (default: build); ARGS go
#                                       to the program (/s1 chooses an input by number)
#   FROZEN_SERVER=1 bench/startup.sh    the same with the sound server stopped by SIGSTOP: only
#                                       the window is timed, as no level can come
#
# The window is watched through the e2e automation agent preloaded into the program: "shown" is
# the moment the agent, answering on the window's thread, first reports the "Start:" field
# visible. Each run closes the window with Esc.
set -euo pipefail
runs=${1:-10}
shift || true
frozen=${FROZEN_SERVER:-0}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

cmake --build "$build" --target velmora velmora_e2e_agent -j"$(nproc)" >/dev/null
program=$build/src/app/velmora
agent=$build/tests/e2e/libvelmora_e2e_agent.so

# shellcheck source=scripts/lib/private-session.sh
. "$root/scripts/lib/private-session.sh"
session_begin startup
work=$session_dir
session_start_pulse
# Something to measure: low noise on the default input (the level bar moves off 0).
sox -n -t raw -r 48000 -c 1 -b 16 -e signed - synth 3600 whitenoise vol 0.01 2>/dev/null |
  pacat --playback --device=velmora_a --raw --format=s16le --rate=48000 --channels=1 \
    --latency-msec=20 &
session_track $!
session_start_xvfb
session_private_profile
sleep 1
# Stopped, the server still accepts connections but never answers them (stop thaws it).
if [ "$frozen" = 1 ]; then kill -STOP "$(cat "$work/pulse/server.pid")"; fi

/usr/bin/python3 - "$program" "$agent" "$work" "$runs" "$(nproc)" "$frozen" "$@" <<'PY'
import os, socket, statistics, subprocess, sys, time
program, agent, work, runs, cores = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
frozen, arguments = sys.argv[6] == "1", sys.argv[7:]

def request(sock, line):
    sock.sendall(line.encode() + b"\n")
    reply = b""
    while not reply.endswith(b"\n"):
        chunk = sock.recv(4096)
        if not chunk:
            raise OSError("agent gone")
        reply += chunk
    return reply.decode().strip()

shown, levelled = [], []
for run in range(runs):
    path = f"{work}/agent{run}.sock"
    env = dict(os.environ, LD_PRELOAD=agent, VELMORA_AGENT_SOCKET=path)
    start = time.monotonic()
    proc = subprocess.Popen([program] + arguments, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sock = None
    while sock is None:
        if time.monotonic() - start > 20:
            sys.exit("startup: the agent never answered")
        try:
            s = socket.socket(socket.AF_UNIX)
            s.connect(path)
            sock = s
        except OSError:
            time.sleep(0.001)
    t_shown = t_level = None
    while t_level is None and time.monotonic() - start < 20:
        if t_shown is None and request(sock, "visible IDC_FREQ_START") == "ok 1":
            t_shown = time.monotonic() - start
            if frozen:
                break
        if t_shown is not None and request(sock, "text IDC_LEVEL") not in ("ok 0", "ok"):
            t_level = time.monotonic() - start
        time.sleep(0.001)
    request(sock, "key - Escape")
    proc.wait(timeout=10)
    shown.append(t_shown * 1000)
    levelled.append((t_level or float("nan")) * 1000)
    print(f"run {run + 1}: window shown after {shown[-1]:.0f} ms, first level after {levelled[-1]:.0f} ms")
label = " ".join(arguments) or "default input"
label += ", server frozen" if frozen else ""
print(f"startup ({label}) on {cores} cores, {runs} runs: window shown median {statistics.median(shown):.0f} ms"
      f" (max {max(shown):.0f}); first level median {statistics.median(levelled):.0f} ms"
      f" (max {max(levelled):.0f})")
PY
