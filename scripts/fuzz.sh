#!/usr/bin/env bash
# Builds every fuzz/*.cpp target with clang (libFuzzer, ASan, UBSan) in its own build
# directory and runs each for a bounded time.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET=30] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
build="${2:-$root/build-fuzz}"
case "$seconds" in ''|*[!0-9]*) echo "fuzz: seconds must be a number, not '$seconds'" >&2; exit 2 ;; esac

CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVIK_BUILD_FUZZ=ON -DTARVIK_BUILD_APP=OFF -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_BENCH=OFF

targets=()
for src in "$root"/fuzz/*.cpp; do
  targets+=("fuzz_$(basename "$src" .cpp)")
done
cmake --build "$build" --target "${targets[@]}" -j2

for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  echo "fuzz: $t for ${seconds}s"
  log="$build/$t.log"
  # A target that can make its own seeds (real sessions with the simulator) puts them here.
  if ! (cd "$build" && TARVIK_FUZZ_SEED_DIR="$corpus" "./fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus" >"$log" 2>&1); then
    tail -n 60 "$log" >&2
    echo "fuzz: $t failed; the input that did it is named above (crash-*/leak-*/timeout-* in $build)" >&2
    exit 1
  fi
  tail -n 1 "$log"
done
echo "fuzz: OK (${targets[*]})"
