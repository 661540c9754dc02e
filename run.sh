#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up what is missing, builds, and starts Velmora. Arguments go to the program.
#   ./run.sh --demo [args]   runs the demo instead: no hardware needed (scripts/demo.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [ "${1:-}" = "--demo" ]; then
  shift
  exec "$root/scripts/demo.sh" "$@"
fi
exec "$root/build/src/ui/velmora" "$@"
