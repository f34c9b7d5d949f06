#!/usr/bin/env bash
# Opens a tarvik-configurator on its help page under Xvfb, selects the help text by dragging
# the mouse over it (real X input) and writes what the X selection then holds to TEXT_OUT.
# With SHOT_PNG, also runs a window manager (openbox) and saves a screenshot of the screen,
# title bar and icon included. No reader: an empty ports directory, no keys file.
#
#   scripts/package-window.sh EXE TEXT_OUT [SHOT_PNG]
set -euo pipefail
title="Tarvik-USB-MF Configurator"

if [ "${1:-}" = "--inner" ]; then
  exe=$2 out=$3 shot=$4
  wm=""
  if [ -n "$shot" ]; then
    openbox >/dev/null 2>&1 &
    wm=$!
  fi
  "$exe" --page 3 &
  pid=$!
  tries=0
  until xwininfo -name "$title" 2>/dev/null | grep -q IsViewable; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "package-window: the window did not appear" >&2
      exit 1
    fi
    sleep 0.1
  done
  read -r x y < <(xwininfo -name "$title" | awk '/Absolute upper-left X/ {x=$NF}
    /Absolute upper-left Y/ {y=$NF} END {print x, y}')
  # From the help text's first line (below the profile bar and the page tabs) to far down
  # the page.
  xdotool mousemove $((x + 12)) $((y + 75)) mousedown 1
  xdotool mousemove $((x + 300)) $((y + 200))
  xdotool mousemove $((x + 480)) $((y + 420)) mouseup 1
  # The selection is announced once the button is up; wait until it holds text.
  tries=0
  until xclip -o -selection primary >"$out" 2>/dev/null && [ -s "$out" ]; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && break
    sleep 0.1
  done
  if [ -n "$shot" ]; then
    xdotool mousemove $((x + 200)) $((y + 300)) click 1
    sleep 0.5
    import -window root "$shot"
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  [ -z "$wm" ] || kill "$wm"
  exit 0
fi

exe=$(realpath "$1") out=$(realpath -m "$2") shot=${3:+$(realpath -m "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ports"
# Its own settings folder: the window keeps its state there, not in the user's.
TARVIK_PORTS_DIR="$work/ports" TARVIK_KEYS_FILE="$work/keys" XDG_CONFIG_HOME="$work/config" \
  xvfb-run -a -s '-screen 0 800x640x24' "$0" --inner "$exe" "$out" "$shot"
