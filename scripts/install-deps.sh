#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages of the named lists that are missing. Quick when all are there.
# Needs root (or sudo) only when something is missing.
#
#   install-deps.sh [build] [demo] [test] [pulseaudio] [pipewire]     (default: build)
#
# Each name is a list in this folder: packages-build.txt (building and running), packages-demo.txt
# (what the demo adds), packages-test.txt (the test tools), packages-pulseaudio.txt and
# packages-pipewire.txt (each sound server the private sessions can run). demo and test bring the
# sound server that fits the machine: VELMORA_SOUND_SERVER's (pulseaudio or pipewire) when set;
# else PulseAudio where it is installed or installs without removing anything; else PipeWire's,
# or PipeWire's where all of it is installed already. test also brings the other server where it
# cannot become a user's own sound server, so that the tests run under both.
#
# Nothing is ever removed: every install is first simulated (apt-get -s), and when it would
# remove a package nothing is installed and one line names the packages that would go. The
# install itself runs with --no-remove as well.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || set -- build

say() { echo "install-deps: $*" >&2; }
list_of() { grep -v -E '^\s*(#|$)' "$here/packages-$1.txt"; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
all_installed() {
  local p
  for p in "$@"; do installed "$p" || return 1; done
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
updated=0
update_once() {
  [ "$updated" = 1 ] && return 0
  $sudo apt-get update -qq >&2
  updated=1
}

# Prints the packages that installing "$@" would remove, one a line (nothing when none). When apt
# cannot work the install out (a package list not fetched yet, say), fetches the lists once and
# asks again; fails with apt's own words when it still cannot.
would_remove() {
  local out
  if ! out=$(LC_ALL=C apt-get -s install --no-install-recommends "$@" 2>&1); then
    if [ "$updated" = 1 ]; then
      echo "$out" >&2
      return 1
    fi
    update_once
    would_remove "$@"
    return
  fi
  sed -n 's/^Remv \([^ ]*\).*/\1/p' <<<"$out"
}

# Sets `server` to the sound server the private sessions use here: pulseaudio or pipewire (see
# the top).
choose_server() {
  case "${VELMORA_SOUND_SERVER:-}" in
    pulseaudio | pipewire) server=$VELMORA_SOUND_SERVER; return ;;
    "") ;;
    *) say "VELMORA_SOUND_SERVER is '$VELMORA_SOUND_SERVER'; it takes pulseaudio or pipewire"; exit 2 ;;
  esac
  mapfile -t pulse < <(list_of pulseaudio)
  mapfile -t pipe < <(list_of pipewire)
  server=pulseaudio
  if all_installed "${pulse[@]}"; then return; fi
  local removed
  removed=$(would_remove "${pulse[@]}") || exit 1
  if [ -n "$removed" ]; then
    say "installing pulseaudio would remove $(echo $removed) here, so the demo and the tests use" \
      "PipeWire's server instead (packages-pipewire.txt)"
    server=pipewire
  elif all_installed "${pipe[@]}"; then
    server=pipewire  # the desktop's own: no second server beside it
  fi
}

wanted=()
server=""
both=0
for purpose in "$@"; do
  list="$here/packages-$purpose.txt"
  [ -f "$list" ] || { echo "install-deps: no list $list" >&2; exit 2; }
  mapfile -t -O "${#wanted[@]}" wanted < <(list_of "$purpose")
  case "$purpose" in
    demo) [ -n "$server" ] || choose_server ;;
    test) [ -n "$server" ] || choose_server; both=1 ;;
  esac
done
if [ -n "$server" ]; then
  mapfile -t -O "${#wanted[@]}" wanted < <(list_of "$server")
fi

if [ "$both" = 1 ]; then
  other=pipewire
  [ "$server" = pipewire ] && other=pulseaudio
  mapfile -t others < <(list_of "$other")
  if ! all_installed "${others[@]}"; then
    # Each server's package turns on its user services for every account's next login, where
    # systemd runs the machine; beside a server a desktop already uses, the two would compete
    # for its sound.
    mapfile -t ours < <(list_of "$server")
    if [ -d /run/systemd/system ] && all_installed "${ours[@]}"; then
      say "not adding $other beside the installed $server (it would compete with it at the next" \
        "login); the tests run under $server only ('$0 $other' adds it anyway)"
    else
      removed=$(would_remove "${wanted[@]}" "${others[@]}") || exit 1
      if [ -n "$removed" ]; then
        say "not adding $other: it would remove $(echo $removed); the tests run under $server only"
      else
        wanted+=("${others[@]}")
      fi
    fi
  fi
fi

missing=()
for p in "${wanted[@]}"; do
  installed "$p" || [[ " ${missing[*]} " == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

update_once
removed=$(would_remove "${missing[@]}") || exit 1
if [ -n "$removed" ]; then
  advice="install them by hand if you mean to replace those, or make room yourself first"
  if [ "${VELMORA_SOUND_SERVER:-}" = pulseaudio ]; then
    advice="leave VELMORA_SOUND_SERVER unset (or set it to pipewire) to use PipeWire's server instead"
  fi
  say "not installing ${missing[*]}: apt would remove $(echo $removed); $advice"
  exit 1
fi
say "installing ${missing[*]}"
$sudo apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}"
