#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzzers with clang (libFuzzer, AddressSanitizer, UBSan) and runs each one briefly:
# first over its committed seed corpus, then fuzzing for FUZZ_SECONDS (default 20) seconds from
# a scratch copy of it. Exits non-zero on any crash, mismatch, leak, timeout or memory blow-up;
# the input that caused it is left in the build folder's findings/ and named in the output.
#
#   scripts/fuzz-smoke.sh                 FUZZ_SECONDS=20, build in build-fuzz
#   FUZZ_SECONDS=300 FUZZ_BUILD_DIR=/tmp/f scripts/fuzz-smoke.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-20}
fuzzers=(fuzz_field_number fuzz_settings_load fuzz_settings_roundtrip fuzz_channel_list
         fuzz_rigctl_session)

cmake -S "$root/bench/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

findings="$build/findings"
mkdir -p "$findings"
status=0
for name in "${fuzzers[@]}"; do
  corpus="$root/bench/fuzz/corpus/${name#fuzz_}"
  dict=()
  [ -f "$root/bench/fuzz/${name#fuzz_}.dict" ] && dict=(-dict="$root/bench/fuzz/${name#fuzz_}.dict")
  case "$name" in fuzz_settings_*) dict=(-dict="$root/bench/fuzz/settings.dict") ;; esac
  scratch=$(mktemp -d)
  mkdir "$scratch/corpus" "$scratch/tmp"
  cp -r "$corpus/." "$scratch/corpus/"
  log="$build/$name.log"
  # The fuzzers keep their scratch files in TMPDIR; give each run its own.
  if TMPDIR="$scratch/tmp" "$build/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$findings/$name-" "${dict[@]}" \
       "$scratch/corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz-smoke: $name: ${runs:-?} runs in ${seconds}s, nothing found"
  else
    echo "fuzz-smoke: $name FAILED; last lines of $log:" >&2
    tail -n 30 "$log" >&2
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
