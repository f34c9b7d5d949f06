#!/usr/bin/env bash
# The packaged programs carry none of the hooks the tests drive them with (see
# TARVIK_TEST_HOOKS in CMakeLists.txt): no hook's name is among the strings of any of the
# files given (ELF or PE; 8-bit and UTF-16 strings both). Directories are searched for
# programs and libraries.
# Usage: scripts/check-no-test-hooks.sh FILE_OR_DIR...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 FILE_OR_DIR..." >&2; exit 2; }
# The names the hooks are found by; a new hook adds its name here.
hooks='TARVIK_TEST_|TARVIK_START_PAGE|quit-when-shown'

files=()
for arg in "$@"; do
  if [ -d "$arg" ]; then
    while IFS= read -r f; do files+=("$f"); done < <(find "$arg" -type f \( -name '*.exe' -o \
      -name '*.dll' -o -perm -u+x \) | sort)
  else
    files+=("$arg")
  fi
done
[ ${#files[@]} -gt 0 ] || { echo "check-no-test-hooks: no files in $*" >&2; exit 1; }

found=0
for f in "${files[@]}"; do
  hits=$( (strings -a "$f"; strings -a -el "$f") | grep -E -- "$hooks" | sort -u || true)
  if [ -n "$hits" ]; then
    echo "check-no-test-hooks: $f has test hooks: $(tr '\n' ' ' <<<"$hits")" >&2
    found=1
  fi
done
[ "$found" = 0 ] || exit 1
echo "check-no-test-hooks: none in ${#files[@]} files"
