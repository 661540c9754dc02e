#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/install-deps.sh against made-up package states: a GNOME desktop, whose sound packages
# conflict with pulseaudio, and a machine with nothing installed. apt-get works out each install
# for real against the made-up state (-o Dir::State::status); the stand-ins on PATH only write
# down what would be installed, so nothing on this machine is installed or removed.
#
#   tst_install_deps.sh SOURCE_DIR
set -euo pipefail
src=${1:?source folder}
candidates=$(LC_ALL=C apt-cache policy pulseaudio pipewire-pulse 2>/dev/null | grep -c 'Candidate: [0-9]' || true)
if [ "$candidates" != 2 ]; then
  echo "SKIP: apt knows no pulseaudio or pipewire-pulse here (apt-get update first)"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-install-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# A dpkg database holding only the GNOME desktop's piece that matters: gnome-core needs
# pipewire-audio, which conflicts with pulseaudio (versions of their own, so apt takes these
# records as they are).
mkdir -p "$work/gnome" "$work/empty"
cat >"$work/gnome/status" <<'STATUS'
Package: gnome-core
Status: install ok installed
Priority: optional
Section: gnome
Maintainer: Nobody <nobody@example.org>
Architecture: all
Version: 1:43+velmora1
Depends: pipewire-audio
Description: stand-in for GNOME

Package: pipewire-audio
Status: install ok installed
Priority: optional
Section: sound
Maintainer: Nobody <nobody@example.org>
Architecture: all
Version: 0.3.65-3+velmora1
Conflicts: pulseaudio
Description: stand-in for PipeWire's desktop sound

STATUS
: >"$work/empty/status"

mkdir -p "$work/bin"
cat >"$work/bin/apt-get" <<'SH'
#!/bin/sh
# Simulations go to the real apt-get over the made-up state; anything else is written down.
for a in "$@"; do
  [ "$a" = -s ] && exec /usr/bin/apt-get -o Dir::State::status="$FAKE_ADMIN/status" \
    -o Dir::Cache::pkgcache="$FAKE_ADMIN/pkgcache.bin" -o Dir::Cache::srcpkgcache="$FAKE_ADMIN/srcpkgcache.bin" "$@"
done
echo "apt-get $*" >>"$FAKE_LOG"
SH
cat >"$work/bin/dpkg-query" <<'SH'
#!/bin/sh
exec /usr/bin/dpkg-query --admindir="$FAKE_ADMIN" "$@"
SH
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

fail() {
  echo "FAIL ($row): $1"
  echo "--- what install-deps said:"; cat "$work/err"
  echo "--- what it ran:"; cat "$work/log"
  failures=$((failures + 1))
}

# The packages of the install that install-deps ran, one a line; empty when it ran none.
installed_set() { sed -n 's/^apt-get .*install -y -qq --no-install-recommends --no-remove //p' "$work/log" | tr ' ' '\n'; }
has() { installed_set | grep -qx "$1"; }

# row NAME STATE SERVER EXPECTED_STATUS PURPOSES...
row() {
  row=$1 state=$2 server=$3 expected=$4
  shift 4
  : >"$work/log"
  local status=0
  env PATH="$work/bin:$PATH" FAKE_ADMIN="$work/$state" FAKE_LOG="$work/log" \
    VELMORA_SOUND_SERVER="$server" "$src/scripts/install-deps.sh" "$@" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = "$expected" ] || fail "ended with status $status, not $expected"
  if grep -q 'install' "$work/log" && ! grep -q -- '--no-remove' "$work/log"; then
    fail "the install ran without --no-remove"
  fi
  if [ -s "$work/log" ] && grep -q ' install ' "$work/log"; then
    # What it installed, worked out again over the same state, removes nothing.
    mapfile -t set < <(installed_set)
    if LC_ALL=C FAKE_ADMIN="$work/$state" FAKE_LOG=/dev/null "$work/bin/apt-get" -s install \
      --no-install-recommends "${set[@]}" | grep '^Remv' >/dev/null; then
      fail "what it installed removes a package"
    fi
  fi
}

says() { grep -q -- "$1" "$work/err" || fail "did not say '$1'"; }

row "GNOME, the demo" gnome "" 0 demo
says "installing pulseaudio would remove gnome-core pipewire-audio here"
for p in pipewire pipewire-pulse wireplumber pulseaudio-utils; do has "$p" || fail "did not install $p"; done
! has pulseaudio || fail "installed pulseaudio"

row "GNOME, the tests" gnome "" 0 test
says "not adding pulseaudio: it would remove gnome-core pipewire-audio"
has pipewire-pulse || fail "did not install pipewire-pulse"
! has pulseaudio || fail "installed pulseaudio"

row "GNOME, PulseAudio asked for" gnome pulseaudio 1 demo
! grep -q ' install ' "$work/log" || fail "installed something"
[ "$(grep -c '^install-deps:' "$work/err")" = 1 ] || fail "did not say it in one line"
says "not installing .*pulseaudio.*: apt would remove gnome-core pipewire-audio; leave VELMORA_SOUND_SERVER unset"

row "nothing installed, the demo" empty "" 0 demo
has pulseaudio || fail "did not install pulseaudio"
! has pipewire-pulse || fail "installed pipewire-pulse beside it"
! grep -q 'would remove' "$work/err" || fail "spoke of removing"

row "unknown server asked for" empty pulse 2 demo
! grep -q ' install ' "$work/log" || fail "installed something"
says "VELMORA_SOUND_SERVER is 'pulse'; it takes pulseaudio or pipewire"

[ "$failures" = 0 ] && echo "PASS: install-deps removes nothing and takes PipeWire where PulseAudio would remove"
exit $((failures > 0))
