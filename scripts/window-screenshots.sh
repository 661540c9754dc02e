#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Screenshots of the search window as the demo's search runs (scripts/demo.sh's simulated
# receiver and channels), on a private X server and sound server, under a light, a dark and a
# high-contrast desktop theme (see theme_env). The hang time is set to 3 s so that it can be
# caught.
# For each theme it polls the window for a while, keeps every frame with the search's state as a
# screen reader hears it ("Searching up", "Holding on ... kHz"), and picks one frame of each:
#   OUT/THEME-searching.png   ">>" held down, the level under the hold mark
#   OUT/THEME-holding.png     the bar above the mark, in the hold colour
#   OUT/THEME-hangtime.png    the level dropped, the whole bar hatched, still holding
# The frames it did not pick stay in OUT/frames/THEME/ (with state.txt) to look through.
#
#   scripts/window-screenshots.sh OUT [THEME...]   THEME: light dark contrast (default all)
#   WINDOW_SHOTS_SECONDS=25                         how long each theme is polled
#   BUILD_DIR                                       the build folder (default build)
set -euo pipefail
out=${1:?usage: window-screenshots.sh OUT [light|dark|contrast...]}
shift
themes=("$@")
[ ${#themes[@]} -gt 0 ] || themes=(light dark contrast)
seconds=${WINDOW_SHOTS_SECONDS:-25}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
program=$build/src/app/velmora
simreceiver=$build/tools/simreceiver/simreceiver
agent=$build/tests/e2e/libvelmora_e2e_agent.so
for f in "$program" "$simreceiver" "$agent"; do
  [ -e "$f" ] || { echo "window-screenshots: $f is missing; build with the tests first" >&2; exit 1; }
done
"$root/scripts/install-deps.sh" demo screenshots
mkdir -p "$out"
out=$(cd "$out" && pwd)

# shellcheck source=scripts/lib/private-session.sh
. "$root/scripts/lib/private-session.sh"
session_begin shots
session_start_xvfb
session_private_profile
session_start_pulse

# theme_env THEME: the environment that gives the program THEME's desktop colours. Light and
# dark: GTK 3's Adwaita and Adwaita:dark, as a GNOME desktop hands them to Qt. High contrast:
# qt6ct's own colour scheme, white and cyan on black, as a user picks one in qt6ct (GTK's
# HighContrast reaches Qt 6.4 as Adwaita's light colours).
theme_env() {
  case $1 in
    light) echo QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita ;;
    dark) echo QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark ;;
    contrast)
      mkdir -p "$XDG_CONFIG_HOME/qt6ct"
      # The roles in QPalette's order: WindowText, Button, Light, Midlight, Dark, Mid, Text,
      # BrightText, ButtonText, Base, Window, Shadow, Highlight, HighlightedText, Link,
      # LinkVisited, AlternateBase, NoRole, ToolTipBase, ToolTipText, PlaceholderText.
      local colours
      colours=$(tr -s ' \n' ' ' <<<"#ffffffff, #ff000000, #ffffffff, #ffc0c0c0, #ff808080, #ffa0a0a0,
        #ffffffff, #ffffffff, #ffffffff, #ff000000, #ff000000, #ffffffff, #ff00ffff, #ff000000,
        #ffffff00, #ffc0c0ff, #ff1a1a1a, #ff000000, #ff000000, #ffffffff, #ffc0c0c0")
      printf '[ColorScheme]\nactive_colors=%s\ninactive_colors=%s\ndisabled_colors=%s\n' \
        "$colours" "$colours" "${colours//#ffffffff/#ff808080}" >"$XDG_CONFIG_HOME/qt6ct/contrast.conf"
      printf '[Appearance]\ncolor_scheme_path=%s\ncustom_palette=true\nstyle=Fusion\n' \
        "$XDG_CONFIG_HOME/qt6ct/contrast.conf" >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf"
      echo QT_QPA_PLATFORMTHEME=qt6ct
      ;;
    *) echo "window-screenshots: no theme $1" >&2; exit 1 ;;
  esac
}

# shot FILE: the window's rectangle of the screen, as the screen shows it.
shot() {
  local geometry
  geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /^  Width/ {w=$2} /^  Height/ {h=$2} END {printf "%dx%d+%d+%d", w, h, x, y}')
  import -window root -crop "$geometry" +repage "$1"
}

# "WHAT<tab>LEVEL": the large display as a screen reader hears it ("433030 | Holding on 433030
# kHz") and the level bar's value.
state_now() {
  printf '%s\t%s' "$(session_agent_request 'spoken IDC_FREQ_DISPLAY' | sed -n '1s/^ok //p')" \
    "$(session_agent_request 'text IDC_LEVEL' | sed -n '1s/^ok //p')"
}

# pick STATE < state.txt: the middle frame of the first run of frames in STATE. Searching: the
# search steps and the level is at the hold level or under it (0 comes only before the first
# block); holding: it holds and the level is above; hang time: it still holds and the level is
# back at the hold level or under it.
pick() {
  awk -F'\t' -v want="$1" -v hold="$hold_level" '
    function state(what, level) {
      if (what ~ /Searching/) return level > 0 && level <= hold ? "searching" : ""
      if (what ~ /Holding/) return level > hold ? "holding" : "hangtime"
      return ""
    }
    {
      s = state($2, $3)
      if (s == want && state($4, $5) == want) { run[++n] = $1; next }
      if (n > 0) exit
    }
    END { if (n > 0) print run[int((n + 1) / 2)] }'
}
hold_level=1024  # the default

for theme in "${themes[@]}"; do
  frames=$out/frames/$theme
  rm -rf "$frames"
  mkdir -p "$frames"
  session_store_fields 433000 433000 433200 5
  printf '[Options]\nHangTimeMs=3000\n' >>"$XDG_CONFIG_HOME/Local AppWizard-Generated Applications/velmora.conf"
  export VELMORA_AGENT_SOCKET=$session_dir/agent-$theme.sock
  read -r -a environment <<<"$(theme_env "$theme")"
  env "${environment[@]}" \
    "$simreceiver" --scenario demo --log "$session_dir/reports-$theme.log" --preload "$agent" \
    -- "$program" >"$session_dir/output-$theme.txt" 2>&1 &
  sim=$!
  session_track "$sim"
  session_wait_for_window || { echo "window-screenshots: no window" >&2; cat "$session_dir/output-$theme.txt" >&2; exit 1; }
  window=$(xwininfo -root -tree | awk '/"Velmora v/ {print $1; exit}')
  [ -n "$window" ] || { echo "window-screenshots: cannot find the window" >&2; exit 1; }
  session_agent_request 'click IDC_SEARCH_UP' >/dev/null
  end=$((SECONDS + seconds))
  n=0
  while [ "$SECONDS" -lt "$end" ]; do
    n=$((n + 1))
    name=$(printf '%04d' "$n")
    # The state and level before and after the frame: a frame stands for a state only when
    # both agree.
    before=$(state_now)
    shot "$frames/$name.png"
    after=$(state_now)
    printf '%s\t%s\t%s\n' "$name" "$before" "$after" >>"$frames/state.txt"
  done
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  for state in searching holding hangtime; do
    frame=$(pick "$state" <"$frames/state.txt")
    if [ -n "$frame" ]; then
      cp "$frames/$frame.png" "$out/$theme-$state.png"
      echo "window-screenshots: $out/$theme-$state.png (frame $frame)"
    else
      echo "window-screenshots: $theme: no frame while $state; try a longer WINDOW_SHOTS_SECONDS" >&2
    fi
  done
done
