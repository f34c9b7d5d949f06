#!/bin/sh
# The button "След." beside "Код" as a person uses it, on the real window with real X input
# and a simulated reader: type the system key and the facility, click "След.", then
# "Создать рабочую карту". The card must get the facility's next free code, and the
# register a complete record of it.
#   next-code-x11.sh BUILD_DIR          (runs itself under xvfb-run)
set -eu
build=$1
. "$(dirname "$0")/x11-test.sh"

# Codes 0 and 1 of facility 5 are out already: the next free one is 2.
reg="$work/journal.sqlite3"
echo go | "$build/tests/journal/journal_reserver" "$reg" 5 2 0A0B0C0D >/dev/null

mkdir "$work/ports"
mkfifo "$work/sim.in"
"$build/src/sim/tarvik-reader-sim" --com 1 --ports-dir "$work/ports" --uid 1A2B3C4D \
  --save "$work/card.eml" <"$work/sim.in" >"$work/sim.out" 2>&1 &
pids="$pids $!"
exec 9>"$work/sim.in"  # held open: the simulator serves until its input closes
wait_for "grep -q ready '$work/sim.out'"

TARVIK_PORTS_DIR="$work/ports" TARVIK_KEYS_FILE="$work/no-keys" TARVIK_JOURNAL="$reg" \
  "$build/src/app/tarvik-configurator" --page 1 >"$work/app.log" 2>&1 &
pids="$pids $!"
win=$(xdotool search --sync --onlyvisible --name "Tarvik-USB-MF Configurator" | head -1)
[ -n "$win" ] || fail "the window did not appear"
bar=$(bar_height "$win")

# "Настройки": the key box along the top.
xdotool mousemove --window "$win" 300 $((61 + bar)) click 1
xdotool key ctrl+a
xdotool type --delay 20 "A1.B2.C3.D4.E5.F6"
# "Эмиссия": facility 5, then "След." at the right end of the code's row, then create.
xdotool mousemove --window "$win" 45 $((14 + bar)) click 1
xdotool mousemove --window "$win" 180 $((75 + bar)) click 1
xdotool key ctrl+a
xdotool type --delay 20 "5"
xdotool mousemove --window "$win" 482 $((75 + bar)) click 1
xdotool mousemove --window "$win" 395 $((171 + bar)) click 1

list() { TARVIK_JOURNAL="$reg" "$build/src/cli/tarvik" journal list; }
wait_for "list | grep -q '  1A2B3C4D  005/00002  OK\$'"
[ -f "$work/card.eml" ] || fail "nothing was written to the card"
echo "next-code-x11: OK"
