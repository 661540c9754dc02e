#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a file of the project lacks the licence line near its top (within the first three
# lines, so a #! line or an XML declaration may come first).
#
#   check-spdx.sh [SOURCE_DIR]
#
# Looks at the files git knows of, committed or new, and skips the ignored ones; outside a git
# checkout it looks at every file but the build folders.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
line='SPDX-License-Identifier: GPL-3.0-or-later'

list_files() {
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files --cached --others --exclude-standard
  else
    (cd "$root" && find . -path ./.git -prune -o -path './build*' -prune -o -type f -printf '%P\n')
  fi
}

missing=()
while IFS= read -r f; do
  [ -f "$root/$f" ] || continue          # deleted but not yet committed
  case "$f" in
    *.md | LICENSE | .gitignore) continue ;;  # prose and tool settings, not code
    *.png | *.svg) continue ;;                # images; the copyright file covers them
    bench/fuzz/corpus/*) continue ;;          # fuzzer inputs, read as raw bytes
    *.metainfo.xml.in) continue ;;            # AppStream data, under its own metadata_license
    resources/linux/changelog | resources/linux/copyright) continue ;;  # Debian formats, no comments
  esac
  head -n 3 "$root/$f" | grep -qF "$line" || missing+=("$f")
done < <(list_files)

if [ ${#missing[@]} -gt 0 ]; then
  echo "check-spdx: these files lack '$line' in their first three lines:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "check-spdx: every file carries the licence line"
