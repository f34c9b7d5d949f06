# What the real-window shell tests share; sourced by them with their arguments in place.
# Runs the test again under xvfb-run when there is no display, gives it a folder $work that
# goes at exit along with every program whose pid it added to $pids, and the helpers fail
# and wait_for. TARVIK_X11_SHOT names a screenshot to take on failure.
name=$(basename "$0" .sh)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 800x600x24" sh "$0" "$@"
fi

work=$(mktemp -d)
pids=
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$name: $*" >&2
  [ -n "${TARVIK_X11_SHOT:-}" ] && import -window root "$TARVIK_X11_SHOT" 2>/dev/null || true
  exit 1
}
# Waits up to 30 s for a condition (an event, not a guess at how long something takes).
wait_for() {
  tries=0
  until eval "$1"; do
    tries=$((tries + 1))
    [ "$tries" -le 300 ] || fail "timed out waiting for: $1"
    sleep 0.1
  done
}
# Settings of the run's own: the window keeps its state (the last profile, the last port)
# there, and the form dump below.
export XDG_CONFIG_HOME="$work/config"
export TARVIK_TEST_DUMP_FORM="$work/form.txt"
# How far the profile bar above the pages moves everything below it down in window $1: the
# pages' tabs start where the bar starts, plus this. Read from the window's form dump (F12,
# pressed until the window, just mapped, takes it).
bar_height() {
  xdotool windowfocus "$1"
  rm -f "$work/form.txt"
  wait_for "grep -q '^TabSheet1	' '$work/form.txt' 2>/dev/null || { xdotool key F12; false; }"
  h=$(awk -F'\t' '$1 == "ProfileBar" { split($2, b, ",") }
                  $1 == "TabSheet1" { split($2, t, ",") }
                  END { if (b[2] != "" && t[2] != "") print t[2] - b[2] }' "$work/form.txt")
  [ -n "$h" ] || fail "the form dump has no profile bar or no tabs"
  echo "$h"
}
