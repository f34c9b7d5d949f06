#!/bin/sh
# The page "Журнал" as a person uses it, on the real window with real X input: type into
# the filter, click the export button, type a file name in the dialog and press Return.
# The exported file must hold only the filtered records, for Excel (BOM, semicolons).
#   journal-page-x11.sh BUILD_DIR          (runs itself under xvfb-run)
set -eu
build=$1
. "$(dirname "$0")/x11-test.sh"

# Two desks' records: two cards with UID 0A0B0C0D, three with 11223344.
reg="$work/journal.sqlite3"
echo go | "$build/tests/journal/journal_reserver" "$reg" 5 2 0A0B0C0D >/dev/null
echo go | "$build/tests/journal/journal_reserver" "$reg" 5 3 11223344 >/dev/null

mkdir "$work/ports"
TARVIK_PORTS_DIR="$work/ports" TARVIK_KEYS_FILE="$work/no-keys" TARVIK_JOURNAL="$reg" \
  "$build/src/app/tarvik-configurator" --page 4 >"$work/app.log" 2>&1 &
pids="$pids $!"
win=$(xdotool search --sync --onlyvisible --name "Tarvik-USB-MF Configurator" | head -1)
[ -n "$win" ] || fail "the window did not appear"
bar=$(bar_height "$win")

# The filter field runs along the top of the page; the export button is at its right end.
xdotool mousemove --window "$win" 100 $((42 + bar)) click 1
xdotool type --delay 20 "0a0b"
xdotool mousemove --window "$win" 447 $((45 + bar)) click 1
dialog=$(xdotool search --sync --onlyvisible --name "Экспорт журнала" | head -1)
[ -n "$dialog" ] || fail "the export dialog did not open"
xdotool key --window "$dialog" ctrl+a
xdotool type --delay 10 "$work/export.csv"
xdotool key Return
wait_for "[ -f '$work/export.csv' ]"

out="$work/export.csv"
[ "$(head -c 3 "$out" | od -An -tx1 | tr -d ' \n')" = efbbbf ] || fail "no byte order mark"
head -1 "$out" | grep -q "Время (UTC);Станция;Оператор;Операция;UID;Фасилити;Код;Маска;Номер;Результат;" ||
  fail "header: $(head -1 "$out")"
[ "$(grep -c ';0A0B0C0D;' "$out")" = 2 ] || fail "the filtered records are not all there: $(cat "$out")"
! grep -q '11223344' "$out" || fail "records the filter hid were exported: $(cat "$out")"
[ "$(wc -l <"$out")" = 3 ] || fail "expected a header and two records: $(cat "$out")"
echo "journal-page-x11: OK"
