#!/usr/bin/env bash
# Every option, command, command word and environment variable that a program's --help
# names must be in its manual page (resources/man/PROGRAM.1.scd), so that the page keeps
# up with the programs. Runs the programs from BIN_DIR (a build tree, or an unpacked
# package's usr/bin) without a display.
#
# Usage: scripts/check-man-options.sh BIN_DIR [MAN_DIR]
#   BIN_DIR  where tarvik, tarvik-configurator and tarvik-reader-sim are (searched below it)
#   MAN_DIR  the .1.scd sources (default resources/man)
#
# A new program joins in PROGRAMS below; a new tarvik command needs nothing here: the
# commands are read from `tarvik --help` and each one's `tarvik COMMAND --help` is checked.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:?usage: $0 BIN_DIR [MAN_DIR]}"
man="${2:-$root/resources/man}"
PROGRAMS=(tarvik tarvik-configurator tarvik-reader-sim)

missing=0
say() { echo "check-man-options: $*"; }

# The path of PROGRAM below BIN_DIR (the build tree keeps each in its own folder).
locate() { find "$bin" -name "$1" -type f -perm -u+x -print -quit; }

# The help texts of a program, one after another. tarvik's commands are the words listed
# under "commands:" in its own help.
help_texts() {
  local exe=$1 name=$2
  run "$exe" --help
  if [ "$name" = tarvik ]; then
    local cmd
    for cmd in $(run "$exe" --help | sed -n 's/^  \([a-z][a-z-]*\)  .*/\1/p'); do
      run "$exe" "$cmd" --help
    done
  fi
}
run() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$@" </dev/null 2>&1 || true; }

# What a help text names: long and Qt-style options (after a blank, '[', '(' or ','),
# environment variables, tarvik's commands, and the words of the usage lines after the
# command (write|load, set, programming|d|system...).
named() {
  local name=$1 text=$2
  grep -oE -- '(^|[][ (,|])--?[a-z][a-z0-9-]+' <<<"$text" | sed -E 's/^[][ (,|]//' || true
  grep -oE 'TARVIK_[A-Z_]+' <<<"$text" || true
  if [ "$name" = tarvik ]; then
    sed -n 's/^  \([a-z][a-z-]*\)  .*/\1/p' <<<"$text"
    sed -nE 's/^ *(usage: *)?tarvik [a-z-]+ (.*)/\2/p' <<<"$text" | grep -oE '^[a-z|]+( [a-z|]+)*' |
      tr ' |' '\n\n' || true
  fi
}

for name in "${PROGRAMS[@]}"; do
  exe=$(locate "$name")
  page="$man/$name.1.scd"
  if [ -z "$exe" ]; then
    say "$name: not built in $bin, not checked"
    continue
  fi
  [ -f "$page" ] || { say "$name has no manual page $page"; missing=1; continue; }
  text=$(help_texts "$exe" "$name")
  [ -n "$text" ] || { say "$name --help printed nothing"; missing=1; continue; }
  count=0
  while read -r word; do
    [ -n "$word" ] || continue
    count=$((count + 1))
    # The word as a whole: --trace does not count as --trace-file, nor 'set' as 'settings'.
    if ! grep -qE -- "(^|[^A-Za-z0-9_-])${word}([^A-Za-z0-9_-]|\$)" "$page"; then
      say "$name: its --help names '$word', its manual page ($page) does not"
      missing=1
    fi
  done < <(named "$name" "$text" | sort -u)
  say "$name: $count words of its --help looked up in $(basename "$page")"
done
[ "$missing" = 0 ] || { say "FAILED"; exit 1; }
say "OK"
