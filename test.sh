#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up what is missing, builds, and runs every test: once in a normal build and once with
# AddressSanitizer and UndefinedBehaviorSanitizer (leak checking on). Exits non-zero on any
# failure. Then the threading tests under ThreadSanitizer and a short fuzz run. Set
# VELMORA_SKIP_SANITIZE=1 to run the normal build only.
# The private sound servers are PulseAudio's where it is installed, else PipeWire's; where both
# are, the tests that record from them (label pulse) run once more, in the normal build, under
# PipeWire. VELMORA_SOUND_SERVER=pulseaudio or pipewire runs everything under that one only.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh" build demo test

jobs=$(nproc)
status=0

echo "== normal build"
# The tests explicitly: ./run.sh builds the same folder without them.
BUILD_DIR="$root/build" "$root/scripts/build.sh" -DVELMORA_BUILD_TESTS=ON
(cd "$root/build" && ctest --output-on-failure -j"$jobs" --timeout 300) || status=1

if [ -z "${VELMORA_SOUND_SERVER:-}" ] && command -v pulseaudio >/dev/null &&
  command -v pipewire >/dev/null && command -v pipewire-pulse >/dev/null && command -v wireplumber >/dev/null; then
  echo "== the private-session tests again, under PipeWire"
  (cd "$root/build" && VELMORA_SOUND_SERVER=pipewire ctest --output-on-failure -j"$jobs" --timeout 300 -L '^pulse$') ||
    status=1
fi

if [ "${VELMORA_SKIP_SANITIZE:-0}" != 1 ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
  BUILD_DIR="$root/build-asan" BUILD_TYPE=Debug "$root/scripts/build.sh" -DVELMORA_SANITIZE=ON
  (cd "$root/build-asan" && ctest --output-on-failure -j"$jobs" --timeout 600) || status=1
fi

if [ "${VELMORA_SKIP_SANITIZE:-0}" != 1 ]; then
  # Qt's own code is not instrumented, so only the tests labelled `threads` (where the
  # program's own threads meet: the capture, the receiver worker) run under ThreadSanitizer;
  # the threads_tests target builds exactly those.
  echo "== ThreadSanitizer build of the threading tests"
  cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE_THREAD=ON >/dev/null
  cmake --build "$root/build-tsan" -j"$jobs" --target threads_tests
  (cd "$root/build-tsan" && ctest --output-on-failure -j"$jobs" --timeout 600 -L '^threads$') || status=1
fi

if [ "${VELMORA_SKIP_SANITIZE:-0}" != 1 ]; then
  # A short run of each fuzzer over its seed corpus and beyond; longer runs are by hand.
  echo "== fuzz smoke run"
  FUZZ_SECONDS=${FUZZ_SECONDS:-15} "$root/scripts/fuzz-smoke.sh" || status=1
fi

if [ $status -eq 0 ]; then echo "test.sh: every run passed"; else echo "test.sh: FAILED" >&2; fi
exit $status
