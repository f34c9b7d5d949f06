#!/usr/bin/env bash
# Cross-builds the Windows side (the reader link with its Win32 port, and the tarvik command)
# with MinGW-w64, to keep POSIX code out of the Windows build.
# Usage: scripts/check-mingw.sh [BUILD_DIR]   (default build-mingw in the source tree)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-mingw}"

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null && ! command -v x86_64-w64-mingw32-g++ >/dev/null; then
  echo "check-mingw: x86_64-w64-mingw32-g++ not found (package g++-mingw-w64-x86-64-posix)" >&2
  exit 1
fi

# -Wno-restrict: GCC 12 at -O2 reports std::string's own memcpy as overlapping (a known
# false positive of that release), which -Werror would turn into a failed check.
cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="-Wno-restrict" \
  -DTARVIK_WERROR=ON \
  -DTARVIK_BUILD_APP=OFF -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_BENCH=OFF

targets=(tarvik_link)
# The command line joins in once the window's logic it is built on is in the tree.
help="$(cmake --build "$build" --target help)"
if grep -qE '^(\.\.\. )?tarvik(:| |$)' <<<"$help"; then
  targets+=(tarvik)
fi
for t in "${targets[@]}"; do
  echo "check-mingw: building $t"
  cmake --build "$build" --target "$t" -j2
done
echo "check-mingw: OK (${targets[*]})"
