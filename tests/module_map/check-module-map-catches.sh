#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The module-map check against made-up wrong arrows: on a copy of src/ and HACKING.md it must
# pass as the tree is, and fail, naming the fault, after each one change below.
#
#   check-module-map-catches.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
root=$(cd "$1" && pwd)
scratch=$2
check="$root/scripts/check-module-map.py"
failures=0

fresh_copy() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree"
  cp -r "$root/src" "$root/HACKING.md" "$scratch/tree/"
}

# expect_caught NAME PATTERN: the check fails on the copy and says PATTERN.
expect_caught() {
  local output
  if output=$(python3 "$check" "$scratch/tree" 2>&1); then
    echo "NOT CAUGHT: $1"
    failures=$((failures + 1))
  elif ! grep -qE -- "$2" <<<"$output"; then
    echo "CAUGHT WITHOUT SAYING WHERE: $1 (wanted /$2/, got: $output)"
    failures=$((failures + 1))
  else
    echo "caught: $1: $(head -n 1 <<<"$output")"
  fi
}

fresh_copy
if ! python3 "$check" "$scratch/tree"; then
  echo "the unchanged tree fails the check"
  exit 1
fi

fresh_copy
echo '#include "receiver/receiver.h"' >>"$scratch/tree/src/search/search_mode.h"
expect_caught "search includes a receiver header" \
  'src/search/search_mode.h:[0-9]+: search includes receiver/receiver.h'

fresh_copy
echo '#include "capture/capture.h"' >>"$scratch/tree/src/window/status_line.h"
expect_caught "the window includes the concrete capture, not its seam" \
  'src/window/status_line.h:[0-9]+: window includes capture/capture.h'

fresh_copy
echo '#include "window/velmora_dialog.h"' >>"$scratch/tree/src/session/search_session.cpp"
expect_caught "the session includes the window above it" 'session includes window/velmora_dialog.h'

fresh_copy
echo '#include "build_info.h"' >>"$scratch/tree/src/settings/settings_store.cpp"
expect_caught "the settings include the build info" 'settings includes build_info.h'

fresh_copy
echo 'target_link_libraries(velmora_search PRIVATE velmora_receiver)' >>"$scratch/tree/src/search/CMakeLists.txt"
expect_caught "the search links the receiver library" \
  'src/search/CMakeLists.txt:[0-9]+: velmora_search links velmora_receiver'

fresh_copy
sed -i 's/^| `src\/search\/` \(.*\)| — |$/| `src\/search\/` \1| `hits` |/' "$scratch/tree/HACKING.md"
expect_caught "the map lets the search use the hits, which use the search" 'runs in a circle'

fresh_copy
mkdir "$scratch/tree/src/spectrum"
expect_caught "a folder the map does not name" 'src/spectrum/ is not in'

exit $((failures > 0))
