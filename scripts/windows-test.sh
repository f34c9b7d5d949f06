#!/usr/bin/env bash
# The Windows build, proved on Linux. Builds Qt for MinGW once per machine (cached, see
# scripts/build-qt-mingw.sh), cross-builds the mingw preset (the window, tarvik.exe with the
# register, the unit tests), installs it as the zip and the installer carry it, and runs
# under Wine in a private prefix:
#   - every unit test, the view's and the register's included (the register on SQLite and
#     on a PostgreSQL started here, reached over TCP);
#   - `wine tarvik.exe` find, create, check, dump and delete against tarvik-reader-sim on a
#     pseudo-terminal linked as COM4, beside the Linux tarvik on a second simulator: the
#     same output, card bytes (saved by the simulator after every job) and register records;
#   - the window on Xvfb with real X input beside the Linux window (tests/app/
#     WindowWineTest.cpp): a work card created and checked, the journal page, the same card
#     bytes and records; then the Windows window alone: a card image read, saved into and
#     opened from a folder named in Cyrillic and compared with the card, and the default
#     register in %ProgramData%\tarvik\register or said to be private in the status bar.
#     Screenshots go to $TARVIK_WINE_SHOTS (default build-mingw/screenshots).
#
# Usage: scripts/windows-test.sh [--build-only] [--bench]
#   --build-only  only cross-build (what scripts/check-mingw.sh did); needs no Wine
#   --bench       also time the no-reader search and a 1K card dump, Wine beside Linux
#                 (hyperfine when installed, else a few timed runs)
# Environment:
#   MINGW_BUILD   the cross build folder (default build-mingw in the source folder)
#   HOST_BUILD    a Linux build for tarvik-reader-sim and tarvik (default build, the
#                 Makefile's, so that `make test` afterwards reuses it)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MINGW_BUILD:-$root/build-mingw}"
host="${HOST_BUILD:-$root/build}"
build_only=0
bench=0
for arg in "$@"; do
  case "$arg" in
    --build-only) build_only=1 ;;
    --bench) bench=1 ;;
    *) echo "usage: $0 [--build-only] [--bench]" >&2; exit 2 ;;
  esac
done

say() { echo "windows-test: $*"; }
fail() { echo "windows-test: FAILED: $*" >&2; exit 1; }

# --- packages and Qt --------------------------------------------------------------------
need=(g++-mingw-w64-x86-64-posix googletest cmake python3)
[ "$build_only" = 1 ] || need+=(wine wine64 xvfb xauth xdotool imagemagick postgresql-15)
bash "$root/scripts/install-missing.sh" windows-test "${need[@]}"
bash "$root/scripts/build-qt-mingw.sh"
TARVIK_QT_MINGW="$(bash "$root/scripts/build-qt-mingw.sh" --print-prefix)"
export TARVIK_QT_MINGW

# --- cross-build -----------------------------------------------------------------------
cmake --preset mingw -S "$root" -B "$build" >/dev/null
help="$(cmake --build "$build" --target help)"
mapfile -t tests < <(sed -n 's/^\.\.\. \(test_[A-Za-z0-9_]*\)$/\1/p' <<<"$help" | sort)
for t in test_link test_card test_site test_profile test_app_view test_app_journal test_journal; do
  printf '%s\n' "${tests[@]}" | grep -qx "$t" || fail "$t is missing from the Windows build"
done
say "building the window, tarvik and ${tests[*]}"
cmake --build "$build" -j2 >"$build/windows-test-build.log" 2>&1 ||
  { grep -B2 -A12 -m3 'error' "$build/windows-test-build.log" | head -60; fail "the cross-build"; }
# The folder as the zip and the installer carry it.
dist="$build/dist"
rm -rf "$dist"
cmake --install "$build" --prefix "$dist" >/dev/null
for f in tarvik.exe tarvik-configurator.exe HELP.rtf README.txt LICENSE.txt Qt6Core.dll \
  Qt6Gui.dll Qt6Widgets.dll Qt6Sql.dll libpq.dll platforms/qwindows.dll \
  styles/qwindowsvistastyle.dll sqldrivers/qsqlite.dll sqldrivers/qsqlpsql.dll \
  translations/qtbase_ru.qm libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  [ -f "$dist/$f" ] || fail "the installed folder lacks $f"
done
# The folder needs nothing but itself and Windows' own DLLs: the compiler's runtime and
# libpq travel with it.
python3 "$root/scripts/pe-imports.py" "$dist" || fail "the installed folder needs more DLLs"
exe="$dist/tarvik.exe"
# COM n is \\.\COMn on Windows: no ports directory.
! grep -q TARVIK_PORTS_DIR "$exe" || fail "tarvik.exe resolves COM ports through a ports directory"
if [ "$build_only" = 1 ]; then
  say "OK (cross-build only)"
  exit 0
fi

# --- Wine prefix -----------------------------------------------------------------------
work="$(mktemp -d /tmp/tarvik-windows.XXXXXX)"
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko prompts; no mount manager, which would make every serial device of the
# machine a COM port (and COM1..COM255 openable devices once set aside in the registry): the
# only COM port is the link the test puts into dosdevices, which Wine opens by itself.
export WINEDLLOVERRIDES="mscoree,mshtml=;mountmgr.sys=d"
sim_pid=""
xvfb_pid=""
pg_dir=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$pg_dir" ] && sh "$root/tests/journal/pg-server.sh" destroy "$pg_dir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The window and the view's tests draw on Xvfb through Wine's X11 driver.
# It writes its display number once it accepts connections.
mkfifo "$work/xready"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/xready" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 60 display <"$work/xready" || fail "Xvfb did not start"
export DISPLAY=":$display"
say "creating a Wine prefix in $WINEPREFIX"
wineboot -i >/dev/null 2>&1
# One server for the whole run, rather than one per program.
wineserver -w
wineserver -p >/dev/null 2>&1
# Wine's services start with the first program and inherit its output, so that one must not
# be a pipe that is waited on.
wine cmd /c exit </dev/null >/dev/null 2>&1
if compgen -G "$WINEPREFIX/dosdevices/com*" >/dev/null; then
  fail "Wine linked serial ports: $(ls "$WINEPREFIX/dosdevices")"
fi

# --- a PostgreSQL --------------------------------------------------------------------
# The register's tests reach PostgreSQL over TCP, as a desk reaches the site's server.
pg_dir="$(mktemp -u /tmp/tarvik-pg-wine.XXXXXX)"
pg_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
TARVIK_TEST_PG_PORT=$pg_port sh "$root/tests/journal/pg-server.sh" init "$pg_dir" ||
  fail "the test PostgreSQL did not start"

# --- unit tests under Wine -------------------------------------------------------------
# The build tree's programs find Qt's DLLs through WINEPATH, its plugins beside Qt6Core.dll.
winpath() { echo "Z:${1//\//\\}"; }
export WINEPATH="$(winpath "$TARVIK_QT_MINGW/qt/bin");$(winpath "$TARVIK_QT_MINGW/deps/bin")"
failed=()
for t in "${tests[@]}"; do
  say "wine $t.exe"
  t_exe="$(find "$build/tests" -name "$t.exe" | head -1)"
  TARVIK_JOURNAL=none TARVIK_TEST_PG_PORT="$pg_port" \
    wine "$t_exe" --gtest_brief=1 2>&1 | tr -d '\r' | sed 's/^/  /' || failed+=("$t")
done
sh "$root/tests/journal/pg-server.sh" destroy "$pg_dir"
[ ${#failed[@]} -eq 0 ] || fail "unit tests under Wine: ${failed[*]}"
unset WINEPATH

# --- the zip ---------------------------------------------------------------------------
(cd "$build" && cpack -G ZIP >/dev/null)
zip="$(ls "$build"/tarvik-*-windows-x64.zip)"
python3 - "$zip" "$dist" <<'EOF'
import pathlib, sys, zipfile
names = {n.split("/", 1)[-1] for n in zipfile.ZipFile(sys.argv[1]).namelist()}
dist = pathlib.Path(sys.argv[2])
want = {p.relative_to(dist).as_posix() for p in dist.rglob("*") if p.is_file()}
if want - names:
    sys.exit(f"windows-test: FAILED: the zip lacks {sorted(want - names)}")
EOF
say "zip: $(basename "$zip") holds the installed folder ($(stat -c %s "$zip") bytes)"

# --- end to end: tarvik.exe under Wine, tarvik on Linux --------------------------------
if [ ! -f "$host/CMakeCache.txt" ]; then
  make -C "$root" configure BUILD="$host" >/dev/null
fi
cmake --build "$host" --target tarvik-reader-sim tarvik tarvik-configurator test_app_wine -j2 \
  >"$work/host-build.log" 2>&1 ||
  { tail -50 "$work/host-build.log"; fail "the Linux build of the programs and test_app_wine"; }
sim="$host/src/sim/tarvik-reader-sim"
linux_tarvik="$host/src/cli/tarvik"
com=4
settings=(--key A1.B2.C3.D4.E5.F6 --work-sector 3 --format 1)

# Starts the simulator with a fresh 1K card on COM$com of $1 and waits for its ready line.
start_sim() {
  coproc SIM { exec "$sim" --com "$com" --ports-dir "$1" --card fresh-1k --uid 1A2B3C4D 2>"$1/sim.err"; }
  sim_pid=$SIM_PID
  local line=""
  read -r -t 30 line <&"${SIM[0]}" || true
  [[ "$line" == ready* ]] || fail "the simulator did not start: $line $(cat "$1/sim.err")"
  pty="${line##* }"
}
# A command on the simulator's input, answered with one line.
sim_cmd() {
  local reply=""
  echo "$1" >&"${SIM[1]}"
  read -r -t 30 reply <&"${SIM[0]}" || true
  [[ "$reply" == ok* ]] || fail "simulator: $1: $reply"
}
stop_sim() {
  eval "exec ${SIM[1]}>&-"
  wait "$sim_pid" || true
  sim_pid=""
}

# Runs one job on platform $1 into $2/<job>.out and .status; the card as the job left it
# into $2/<job>.bin.
run_job() {
  local platform=$1 dir=$2 job=$3
  shift 3
  local status=0
  if [ "$platform" = wine ]; then
    wine "$exe" "$job" "$@" >"$dir/$job.raw" 2>&1 || status=$?
  else
    TARVIK_JOURNAL="$dir/journal.sqlite3" TARVIK_PORTS_DIR="$dir" "$linux_tarvik" "$job" "$@" \
      >"$dir/$job.raw" 2>&1 || status=$?
  fi
  tr -d '\r' <"$dir/$job.raw" >"$dir/$job.out"
  echo "$status" >"$dir/$job.status"
  sim_cmd "save $dir/$job.bin"
}

session() {
  local platform=$1 dir="$work/$1"
  mkdir -p "$dir"
  start_sim "$dir"
  if [ "$platform" = wine ]; then
    ln -s "$pty" "$WINEPREFIX/dosdevices/com$com"
  fi
  sim_cmd "save $dir/fresh.bin"
  run_job "$platform" "$dir" find
  run_job "$platform" "$dir" create "${settings[@]}" --facility 12 --code 345
  run_job "$platform" "$dir" check "${settings[@]}"
  run_job "$platform" "$dir" dump "${settings[@]}"
  run_job "$platform" "$dir" delete "${settings[@]}"
  stop_sim
  rm -f "$WINEPREFIX/dosdevices/com$com"
}

block() { od -An -tx1 -v -j $((16 * $2)) -N16 "$1" | tr -d ' \n'; }

# The register is in: tarvik.exe keeps it where Windows keeps a user's local data.
unset TARVIK_JOURNAL
help_text="$(wine "$exe" --help 2>&1 | tr -d '\r')"
[[ "$help_text" != *"keeps no register"* && "$help_text" == *"journal"* ]] ||
  fail "wine tarvik.exe --help does not offer the register: $help_text"

say "end to end: tarvik on Linux, then wine tarvik.exe, each on its own simulator at COM$com"
session linux
session wine
w="$work/wine" l="$work/linux"

expected_find="reader: Search reader at COM1
reader: Search reader at COM1
reader: Search reader at COM2
reader: Search reader at COM3
reader: Search reader at COM4
reader: Reader 00.01.e2.40 at COM4"
[ "$(cat "$w/find.out")" = "$expected_find" ] || fail "wine tarvik.exe find said:
$(cat "$w/find.out")"
for job in find create check dump delete; do
  [ "$(cat "$w/$job.status")" = 0 ] || fail "wine tarvik.exe $job exited $(cat "$w/$job.status"):
$(cat "$w/$job.out")"
  cmp -s "$l/$job.out" "$w/$job.out" || fail "tarvik $job says otherwise under Wine:
$(diff "$l/$job.out" "$w/$job.out" || true)"
  cmp -s "$l/$job.bin" "$w/$job.bin" || fail "tarvik $job left other card bytes under Wine:
$(cmp -l "$l/$job.bin" "$w/$job.bin" | head || true)"
done
# What the jobs wrote: facility 12, code 345 in the work sector's first block, the system
# key on both sides of its trailer; delete zeroes the number and leaves the withdrawn trailer.
[ "$(block "$w/create.bin" 12)" = 0c015900000000000000000000000000 ] || fail "create: block 12"
[ "$(block "$w/create.bin" 15)" = a1b2c3d4e5f6ff0780dda1b2c3d4e5f6 ] || fail "create: block 15"
[ "$(block "$w/delete.bin" 12)" = 00000000000000000000000000000000 ] || fail "delete: block 12"
[ "$(block "$w/delete.bin" 15)" = ffffffffffffff078000000000000000 ] || fail "delete: block 15"
cmp -s "$w/fresh.bin" "$w/check.bin" && fail "create changed nothing"
cmp -s "$w/create.bin" "$w/dump.bin" || fail "check or dump changed the card"
# Nothing else of the card changes.
for b in $(seq 0 63); do
  case $b in 12 | 15) continue ;; esac
  [ "$(block "$w/fresh.bin" "$b")" = "$(block "$w/delete.bin" "$b")" ] || fail "block $b changed"
done
grep -q '^card: Рабочая карта 12:345$' "$w/check.out" || fail "check: $(cat "$w/check.out")"
grep -q '^== End reading ==$' "$w/dump.out" || fail "dump: $(cat "$w/dump.out")"
# The same records, the Windows one in %LOCALAPPDATA%\tarvik (time, place and version aside).
compgen -G "$WINEPREFIX/drive_c/users/*/AppData/Local/tarvik/journal.sqlite3" >/dev/null ||
  fail "tarvik.exe kept no register in %LOCALAPPDATA%\\tarvik"
records() { python3 -c '
import json, sys
for r in json.load(sys.stdin):
    print({k: v for k, v in r.items() if k not in ("id", "time", "station", "user", "version")})'
}
TARVIK_JOURNAL="$l/journal.sqlite3" "$linux_tarvik" journal list --json | records >"$l/records"
wine "$exe" journal list --json | tr -d '\r' | records >"$w/records"
[ "$(wc -l <"$w/records")" = 2 ] || fail "tarvik.exe recorded: $(cat "$w/records")"
cmp -s "$l/records" "$w/records" || fail "tarvik.exe recorded otherwise:
$(diff "$l/records" "$w/records" || true)"
say "end to end: find, create, check, dump and delete under Wine: same output, card bytes and records as on Linux"

# --- the window under Wine, beside the Linux window ------------------------------------
shots="${TARVIK_WINE_SHOTS:-$build/screenshots}"
mkdir -p "$shots"
say "the window: tarvik-configurator.exe under Wine and tarvik-configurator, real X input"
TARVIK_WINE_DIST="$dist" TARVIK_WINE_SHOTS="$shots" "$host/tests/app/test_app_wine" \
  --gtest_brief=1 2>&1 | sed 's/^/  /' || fail "the window under Wine"
say "the window: same card bytes and records as the Linux window; screenshots in $shots"

# --- figures ---------------------------------------------------------------------------
time_runs() {  # label, command...: wall time of repeated runs
  local label=$1
  shift
  if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 1 --runs 10 -i --export-json "$work/t.json" "$(printf '%q ' "$@")" \
      >/dev/null 2>&1
    python3 - "$label" "$work/t.json" <<'EOF'
import json, sys
r = json.load(open(sys.argv[2]))["results"][0]
print(f"  {sys.argv[1]:<28} {1000 * r['mean']:7.0f} ms ± {1000 * r['stddev']:.0f} (10 runs)")
EOF
  else
    local start end i
    start=$(date +%s%N)
    for i in 1 2 3; do "$@" >/dev/null 2>&1 || true; done
    end=$(date +%s%N)
    printf '  %-28s %7d ms (mean of 3 runs)\n' "$label" $(((end - start) / 3000000))
  fi
}
if [ "$bench" = 1 ]; then
  empty="$work/no-ports"
  mkdir -p "$empty"
  say "figures (wall time, Wine start-up included)"
  time_runs "start-up (--help), Linux" "$linux_tarvik" --help
  time_runs "start-up (--help), Wine" wine "$exe" --help
  time_runs "find, no reader, Linux" env TARVIK_PORTS_DIR="$empty" "$linux_tarvik" find
  time_runs "find, no reader, Wine" wine "$exe" find
  dir="$work/bench"
  mkdir -p "$dir"
  start_sim "$dir"
  ln -s "$pty" "$WINEPREFIX/dosdevices/com$com"
  time_runs "dump 1K card, Linux" env TARVIK_PORTS_DIR="$dir" "$linux_tarvik" dump "${settings[@]}"
  time_runs "dump 1K card, Wine" wine "$exe" dump "${settings[@]}"
  stop_sim
fi
say "OK"
