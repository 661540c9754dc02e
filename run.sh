#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up what is missing, builds, and starts Velmora. Arguments go to the program.
#   ./run.sh --demo [args]   runs the demo instead: no hardware needed (scripts/demo.sh)
# Installs only what building and running need (and what the demo adds, with --demo), and
# builds without the tests; ./test.sh sets up and builds the rest.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--demo" ]; then
  "$root/scripts/install-deps.sh" build demo
else
  "$root/scripts/install-deps.sh" build
fi
"$root/scripts/build.sh" -DVELMORA_BUILD_TESTS=OFF
if [ "${1:-}" = "--demo" ]; then
  shift
  exec "$root/scripts/demo.sh" "$@"
fi
exec "$root/build/src/app/velmora" "$@"
