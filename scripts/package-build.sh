#!/usr/bin/env bash
# The programs as they are packaged, configured apart from the test build: without the test
# hooks (TARVIK_TEST_HOOKS=OFF) and the tests, and on Linux with Debian's hardening
# (dpkg-buildflags with hardening=+all: stack protector, _FORTIFY_SOURCE, full RELRO,
# bind-now, PIE). Then the package: the .deb, or with --mingw the Windows installer.
#
# Usage: scripts/package-build.sh [--mingw] [BUILD_DIR]
#   default BUILD_DIR: build-package, with --mingw build-mingw-package
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mingw=0
if [ "${1:-}" = "--mingw" ]; then
  mingw=1
  shift
fi
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
say() { echo "package-build: $*"; }

if [ "$mingw" = 1 ]; then
  build="${1:-$root/build-mingw-package}"
  bash "$root/scripts/build-qt-mingw.sh"
  TARVIK_QT_MINGW="$(bash "$root/scripts/build-qt-mingw.sh" --print-prefix)"
  export TARVIK_QT_MINGW
  cmake --preset mingw-package -S "$root" -B "$build"
  cmake --build "$build" -j "$jobs"
  (cd "$build" && cpack -G NSIS)
  exit 0
fi

build="${1:-$root/build-package}"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
say "CXXFLAGS $cxxflags"
say "LDFLAGS $ldflags"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_WERROR=ON \
  -DTARVIK_TEST_HOOKS=OFF -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON
cmake --build "$build" -j "$jobs"
(cd "$build" && cpack -G DEB)
