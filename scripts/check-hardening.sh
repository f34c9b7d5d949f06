#!/usr/bin/env bash
# The packaged programs are built with Debian's hardening: hardening-check (devscripts)
# must find PIE, the stack protector, _FORTIFY_SOURCE, read-only relocations and immediate
# binding in each ELF file given (directories are searched for executables). Control-flow
# protection is not asked for: Debian 12's dpkg-buildflags does not turn it on.
# Usage: scripts/check-hardening.sh FILE_OR_DIR...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 FILE_OR_DIR..." >&2; exit 2; }
command -v hardening-check >/dev/null || {
  echo "check-hardening: hardening-check is missing (package devscripts, scripts/setup.sh)" >&2
  exit 1
}
files=()
for arg in "$@"; do
  if [ -d "$arg" ]; then
    while IFS= read -r f; do files+=("$f"); done < <(find "$arg" -type f -perm -u+x | sort)
  else
    files+=("$arg")
  fi
done
failed=0
checked=0
for f in "${files[@]}"; do
  head -c4 "$f" | grep -q $'^\x7fELF' || continue
  checked=$((checked + 1))
  if ! out=$(hardening-check --nocfprotection "$f" 2>&1); then
    echo "check-hardening: $out" >&2
    failed=1
  fi
done
[ "$checked" -gt 0 ] || { echo "check-hardening: no ELF files in $*" >&2; exit 1; }
[ "$failed" = 0 ] || exit 1
echo "check-hardening: $checked programs hardened"
