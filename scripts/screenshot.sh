#!/bin/sh
# Screenshots of the four pages of an already built tarvik-configurator, taken under a
# virtual X server (xvfb-run) with ImageMagick's import. Builds nothing.
#
#   scripts/screenshot.sh [BUILD_DIR] [OUT_DIR]      (defaults: build and /tmp)
#
# Writes OUT_DIR/tarvik-page0.png .. tarvik-page4.png (Эмиссия, Настройки, Тест карты,
# Помощь, Журнал). The program runs with an empty ports directory, no keys file and an empty
# register of its own (unless TARVIK_JOURNAL names one to show), so the first search ends
# quickly at "No reader" and nothing of the user's set-up is touched.
set -eu

title="Tarvik-USB-MF Configurator"

if [ "${1:-}" = "--inner" ]; then
  # Inside xvfb-run: start the program on one page, wait for its window, grab, crop, quit.
  exe=$2 page=$3 png=$4 work=$5
  "$exe" --page "$page" &
  pid=$!
  tries=0
  until xwininfo -name "$title" 2>/dev/null | grep -q IsViewable; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "screenshot: the window did not appear" >&2
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
  done
  geometry=$(xwininfo -name "$title" | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}')
  # The first frame may still be painting: grab until two grabs in a row agree.
  import -window root "$work/a.png"
  tries=0
  while :; do
    import -window root "$work/b.png"
    if [ "$(md5sum <"$work/a.png")" = "$(md5sum <"$work/b.png")" ] || [ "$tries" -gt 50 ]; then
      break
    fi
    mv "$work/b.png" "$work/a.png"
    tries=$((tries + 1))
  done
  convert "$work/b.png" -crop "$geometry" +repage "$png"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  exit 0
fi

build=${1:-build}
out=${2:-/tmp}
exe=$(cd "$build" && pwd)/src/app/tarvik-configurator
if [ ! -x "$exe" ]; then
  echo "screenshot: $exe not found; build the target tarvik-configurator first" >&2
  exit 1
fi
for tool in xvfb-run xwininfo import convert; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ports" "$out"
for page in 0 1 2 3 4; do
  TARVIK_PORTS_DIR="$work/ports" TARVIK_KEYS_FILE="$work/keys" \
    TARVIK_JOURNAL="${TARVIK_JOURNAL:-$work/journal.sqlite3}" \
    xvfb-run -a -s '-screen 0 1024x768x24' \
    "$0" --inner "$exe" "$page" "$out/tarvik-page$page.png" "$work"
  echo "$out/tarvik-page$page.png"
done
