#!/usr/bin/env bash
# Starts a Windows tarvik-configurator.exe under Wine on a private Xvfb, waits for its window,
# has it write its form dump (F12 with TARVIK_TEST_DUMP_FORM) to DUMP_OUT and closes it; with
# SHOT_PNG also saves a screenshot. The Wine prefix, its COM links and the rest of the
# environment are the caller's.
#
#   scripts/wine-window-dump.sh EXE DUMP_OUT [SHOT_PNG]    (EXE: a Windows or a Linux path)
set -euo pipefail
title="Tarvik-USB-MF Configurator"

if [ "${1:-}" = "--inner" ]; then
  exe=$2 out=$3 shot=$4
  # A Wine server still running from an earlier program without a display keeps a desktop
  # that shows nothing: let it end, so that this one starts on this X server.
  wineserver -w
  TARVIK_TEST_DUMP_FORM="Z:$out" wine "$exe" >/dev/null 2>&1 &
  pid=$!
  win=""
  for _ in $(seq 600); do
    win=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1) && [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "wine-window-dump: the window did not appear" >&2; exit 1; }
  # Until the window has taken the keyboard a key may go astray: F12 again until it answers.
  for _ in $(seq 60); do
    xdotool windowfocus "$win" key F12 2>/dev/null || true
    for _ in $(seq 10); do
      [ -s "$out" ] && break 2
      sleep 0.1
    done
  done
  [ -s "$out" ] || { echo "wine-window-dump: no form dump" >&2; exit 1; }
  [ -z "$shot" ] || import -window root "$shot"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit 0
fi

exe=$1 out=$(realpath -m "$2") shot=${3:+$(realpath -m "$3")}
rm -f "$out"
xvfb-run -a -s '-screen 0 1024x768x24' "$0" --inner "$exe" "$out" "$shot"
