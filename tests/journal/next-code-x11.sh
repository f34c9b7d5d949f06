#!/bin/sh
# The button "След." beside "Код" as a person uses it, on the real window with real X input
# and a simulated reader: type the system key and the facility, click "След.", then
# "Создать рабочую карту". The card must get the facility's next free code, and the
# register a complete record of it.
#   next-code-x11.sh BUILD_DIR          (runs itself under xvfb-run)
set -eu
build=$1
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 800x600x24" sh "$0" "$@"
fi

work=$(mktemp -d)
pid=
simpid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "next-code-x11: $*" >&2
  [ -n "${TARVIK_X11_SHOT:-}" ] && import -window root "$TARVIK_X11_SHOT" 2>/dev/null || true
  exit 1
}
# Waits up to 30 s for a condition (an event, not a guess at how long something takes).
wait_for() {
  tries=0
  until eval "$1"; do
    tries=$((tries + 1))
    [ "$tries" -le 300 ] || fail "timed out waiting for: $1"
    sleep 0.1
  done
}

# Codes 0 and 1 of facility 5 are out already: the next free one is 2.
reg="$work/journal.sqlite3"
echo go | "$build/tests/journal/journal_reserver" "$reg" 5 2 0A0B0C0D >/dev/null

mkdir "$work/ports"
mkfifo "$work/sim.in"
"$build/src/sim/tarvik-reader-sim" --com 1 --ports-dir "$work/ports" --uid 1A2B3C4D \
  --save "$work/card.eml" <"$work/sim.in" >"$work/sim.out" 2>&1 &
simpid=$!
exec 9>"$work/sim.in"  # held open: the simulator serves until its input closes
wait_for "grep -q ready '$work/sim.out'"

TARVIK_PORTS_DIR="$work/ports" TARVIK_KEYS_FILE="$work/no-keys" TARVIK_JOURNAL="$reg" \
  "$build/src/app/tarvik-configurator" --page 1 >"$work/app.log" 2>&1 &
pid=$!
win=$(xdotool search --sync --onlyvisible --name "Tarvik-USB-MF Configurator" | head -1)
[ -n "$win" ] || fail "the window did not appear"

# "Настройки": the key box along the top.
xdotool mousemove --window "$win" 300 61 click 1
xdotool key ctrl+a
xdotool type --delay 20 "A1.B2.C3.D4.E5.F6"
# "Эмиссия": facility 5, then "След." at the right end of the code's row, then create.
xdotool mousemove --window "$win" 45 14 click 1
xdotool mousemove --window "$win" 180 75 click 1
xdotool key ctrl+a
xdotool type --delay 20 "5"
xdotool mousemove --window "$win" 482 75 click 1
xdotool mousemove --window "$win" 395 131 click 1

list() { TARVIK_JOURNAL="$reg" "$build/src/cli/tarvik" journal list; }
wait_for "list | grep -q '  1A2B3C4D  005/00002  OK\$'"
[ -f "$work/card.eml" ] || fail "nothing was written to the card"
echo "next-code-x11: OK"
