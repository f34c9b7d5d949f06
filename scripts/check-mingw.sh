#!/usr/bin/env bash
# The Windows cross-build alone, without Wine: scripts/windows-test.sh --build-only.
# Usage: scripts/check-mingw.sh [BUILD_DIR]   (default build-mingw in the source tree)
set -euo pipefail
dir="$(cd "$(dirname "$0")" && pwd)"
if [ $# -gt 0 ]; then
  export MINGW_BUILD="$1"
fi
exec bash "$dir/windows-test.sh" --build-only
