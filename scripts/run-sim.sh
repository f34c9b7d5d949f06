#!/usr/bin/env bash
# Starts the simulated reader with a factory-fresh card on COM3 of a private ports
# directory and opens the configurator on it. Without a display it runs the command-line
# search instead and says how to see the window.
set -euo pipefail
build="${1:-build}"
sim="$build/src/sim/tarvik-reader-sim"
app="$build/src/app/tarvik-configurator"
cli="$build/src/cli/tarvik"

ports=$(mktemp -d /tmp/tarvik-ports.XXXXXX)
log="$ports/sim.log"
"$sim" --com 3 --ports-dir "$ports" --card fresh-1k --uid 1A2B3C4D --save "$ports/card.eml" \
  --stay </dev/null >"$log" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$ports"' EXIT

for _ in $(seq 1 100); do
  grep -q '^ready' "$log" 2>/dev/null && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done
grep -q '^ready' "$log" || { echo "run: the simulated reader did not start" >&2; cat "$log" >&2; exit 1; }
echo "run: simulated reader: $(grep '^ready' "$log"), card image saved to $ports/card.eml while it runs"

export TARVIK_PORTS_DIR="$ports"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display here; searching for the reader from the command line instead:"
  "$cli" find || true
  echo
  echo "run: to see the window without a display, run it under a virtual X server:"
  echo "       xvfb-run -a -s '-screen 0 1024x768x24' make run"
  echo "     (then take a screenshot with scripts/screenshot.sh)"
  exit 0
fi
"$app"
