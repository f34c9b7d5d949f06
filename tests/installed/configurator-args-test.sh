#!/usr/bin/env bash
# tarvik-configurator answers --help, --version and a wrong command line before Qt starts:
# with no display at all, each is answered on the terminal with its exit status, and none
# tries to open a window (which without a display would abort).
# Usage: configurator-args-test.sh PATH_TO_TARVIK_CONFIGURATOR
set -uo pipefail
exe=$1
failed=0
# ARGS | exit status | a line the output must hold
while IFS='|' read -r args status line; do
  read -r -a argv <<<"$args"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= timeout 20 "$exe" "${argv[@]}" 2>&1)
  got=$?
  if [ "$got" = "$status" ] && grep -qxF -- "$line" <<<"$out"; then
    echo "ok   $args -> $got"
  else
    echo "FAIL $args -> $got (wanted $status and the line '$line'):"
    echo "$out" | sed 's/^/     /'
    failed=1
  fi
done <<'CASES'
--help|0|usage: tarvik-configurator [--page N] [QT-OPTION...]
-h|0|  --version    print the version and exit
--page 2 --help|0|usage: tarvik-configurator [--page N] [QT-OPTION...]
--frobnicate|2|tarvik-configurator: unknown option '--frobnicate' (see --help)
--page|2|tarvik-configurator: --page needs a value (see --help)
-platform|2|tarvik-configurator: -platform needs a value (see --help)
--page 1 extra|2|tarvik-configurator: unknown option 'extra' (see --help)
CASES
# --version is checked to the letter by the version test.
exit "$failed"
