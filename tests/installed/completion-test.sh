#!/usr/bin/env bash
# The bash completion of tarvik, run by bash itself against the built program: each case
# sets the words on the command line as bash would and compares what _tarvik offers.
# Usage: completion-test.sh TARVIK_DIR COMPLETION_FILE
set -uo pipefail
PATH="$(cd "$1" && pwd):$PATH"
completion=$(realpath "$2")
# shellcheck source=/dev/null
source "$completion"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch cards.csv trace.log notes.txt

# The words offered for LINE (the last word is the one being completed), sorted, one line.
offered() {
  read -r -a COMP_WORDS <<<"$1"
  [[ "$1" == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tarvik 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failed=0
# LINE | what must be offered (all of it, or with '...' at the end: at least these)
while IFS='|' read -r line want; do
  [ -n "$line" ] || continue
  got=$(offered "$line")
  if [[ "$want" == *" ..." ]]; then
    ok=1
    for w in ${want% ...}; do [[ " $got " == *" $w "* ]] || ok=0; done
  else
    [ "$got" = "$want" ] && ok=1 || ok=0
  fi
  if [ "$ok" = 1 ]; then
    echo "ok   '$line' -> $got"
  else
    echo "FAIL '$line' -> '$got', wanted '$want'"
    failed=1
  fi
done <<'CASES'
tarvik |--help --profile --trace --verbose --version create find journal keys profile ...
tarvik --tr|--trace
tarvik --trace |cards.csv notes.txt trace.log
tarvik --trace tr|trace.log
tarvik --trace trace.log |create find journal keys ...
tarvik --trace trace.log cr|create
tarvik --verbose cr|create
tarvik --trace=trace.log d|d-card delete diff dump
tarvik --trace trace.log create --on|--on-error
tarvik create --on-error |skip stop
tarvik --trace trace.log create --count 5 --on-error s|skip stop
tarvik create --key |
tarvik create --co|--code --count
tarvik journal |export list where ...
tarvik journal export --csv |- cards.csv notes.txt trace.log
tarvik journal export --csv c|cards.csv
tarvik keys set |--profile d programming system
tarvik --trace trace.log keys set |--profile d programming system
tarvik --profile gate keys set |--profile d programming system
tarvik --pro|--profile
tarvik profile |delete list save show ...
tarvik profile save gate --wo|--work-sector
tarvik program-card |write load ...
tarvik number --format wiegand3|wiegand34 wiegand37
tarvik create --format |ds1990 ksf33 wiegand26 wiegand34 wiegand37 wiegand40 wiegand42
tarvik number --|--code --facility --format --frame --json --value --wiegand-length ...
tarvik number --value |
CASES
exit "$failed"
