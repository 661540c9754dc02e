#!/usr/bin/env bash
# Sets up what is missing, builds, and starts Velmora. Arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$root/build/src/ui/velmora" "$@"
