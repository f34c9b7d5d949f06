#!/usr/bin/env bash
# The packages as a user gets them. Makes them (`make package`), then:
#   both: the programs built without the test hooks (scripts/check-no-test-hooks.sh), each
#         --help's options in the manual pages (scripts/check-man-options.sh);
#   .deb: hardening-check on the programs (scripts/check-hardening.sh), lintian with no errors, desktop-file-validate, appstreamcli validate --no-net, the
#         files every program brings (manual page, completion, icon, help); unpacked into a
#         temporary root (dpkg-deb -x) and run from there: tarvik --version, tarvik find
#         against the packaged simulator, and the window under xvfb-run showing the packaged
#         help (its text selected with real X input and read back from the X selection);
#         then installed for real and purged (scripts/check-deb-install.sh, as root): the
#         shared register's group and folder from postinst, two accounts of the group issuing
#         into it, reinstall, upgrade and purge keeping a register, nothing left after;
#   NSIS: the installer run silently under Wine in a fresh prefix (with the desktop shortcut),
#         what it installed and registered ("Programs and Features" with the size, the
#         Start-menu entry, the shortcut), the installed tarvik.exe and window each finding the
#         simulator on COM4, then the uninstaller leaving nothing behind.
# The icons checked in must be the renderings of the SVG.
#
# Usage: scripts/package-check.sh [--no-build]   (--no-build: check packages already made)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The packages come from builds of their own (scripts/package-build.sh); the MinGW test
# build lends its window, which has the form dump, to the check of the installed window.
build="${PACKAGE_BUILD:-$root/build-package}"
mingw="${MINGW_PACKAGE_BUILD:-$root/build-mingw-package}"
mingw_test="${MINGW_BUILD:-$root/build-mingw}"

say() { echo "package-check: $*"; }
fail() {
  echo "package-check: FAILED: $*" >&2
  exit 1
}

need=(lintian desktop-file-utils appstream librsvg2-bin xvfb xauth xdotool xclip x11-utils
  wine wine64 nsis scdoc imagemagick devscripts binutils)
bash "$root/scripts/install-missing.sh" package-check "${need[@]}"

python3 "$root/scripts/make-icons.py" --check || fail "the icons"

if [ "${1:-}" != "--no-build" ]; then
  mkdir -p "$build"
  make -C "$root" package PACKAGE_BUILD="$build" MINGW_PACKAGE_BUILD="$mingw" \
    MINGW_BUILD="$mingw_test" >"$build/package.log" 2>&1 ||
    { tail -40 "$build/package.log"; fail "make package"; }
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/tarvik_${version}_amd64.deb"
installer="$mingw/tarvik-$version-windows-x64.exe"
[ -f "$deb" ] || fail "no $deb"
[ -f "$installer" ] || fail "no $installer"

work="$(mktemp -d /tmp/tarvik-package.XXXXXX)"
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- the Debian package ----------------------------------------------------------------
# Errors and warnings fail; the informational tags kept are listed in the README.
lint=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1) || fail "lintian:
$lint"
say "lintian: no errors or warnings"

pkg="$work/root"
dpkg-deb -x "$deb" "$pkg"
desktop-file-validate "$pkg"/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$pkg"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n libqt6sql6-sqlite libqt6sql6-psql; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
for program in "$pkg"/usr/bin/*; do
  name=$(basename "$program")
  [ -f "$pkg/usr/share/man/man1/$name.1.gz" ] || fail "$name has no manual page"
  man -l "$pkg/usr/share/man/man1/$name.1.gz" 2>&1 >/dev/null | grep . && fail "man $name warns"
  "$program" --version | grep -qx "$name $version\( (git [0-9a-f]*\(-dirty\)\{0,1\})\)\{0,1\}" ||
    fail "$name --version: $("$program" --version)"
done
for f in usr/share/tarvik/HELP.rtf usr/share/bash-completion/completions/tarvik \
  usr/share/doc/tarvik/README.md.gz usr/share/doc/tarvik/README.Debian \
  usr/share/icons/hicolor/48x48/apps/tarvik-configurator.png \
  usr/share/icons/hicolor/scalable/apps/tarvik-configurator.svg usr/share/doc/tarvik/copyright; do
  [ -f "$pkg/$f" ] || fail "the package lacks /$f"
done
say "unpacked: $(ls "$pkg/usr/bin" | tr '\n' ' ')each with --version and a manual page"
bash "$root/scripts/check-man-options.sh" "$pkg/usr/bin" || fail "the manual pages"
bash "$root/scripts/check-hardening.sh" "$pkg/usr/bin" || fail "hardening"
bash "$root/scripts/check-no-test-hooks.sh" "$pkg/usr/bin" || fail "test hooks in the .deb"

# tarvik find against the packaged simulator, as installed, on a private ports directory.
ports="$work/ports"
mkdir -p "$ports"
coproc SIM { exec "$pkg/usr/bin/tarvik-reader-sim" --com 3 --ports-dir "$ports" --card fresh-1k 2>"$work/sim.err"; }
sim_pid=$SIM_PID
line=""
read -r -t 30 line <&"${SIM[0]}" || true
[[ "$line" == ready* ]] || fail "the packaged simulator did not start: $line $(cat "$work/sim.err")"
pty="${line##* }"
found=$(TARVIK_PORTS_DIR="$ports" "$pkg/usr/bin/tarvik" find) || fail "tarvik find: $found"
grep -q '^reader: Reader .* at COM3$' <<<"$found" || fail "tarvik find said: $found"
say "packaged tarvik find: $(tail -1 <<<"$found")"

# The window from the unpacked root shows the help from usr/share/tarvik: its text is
# selected by dragging the mouse over the help page, then read from the X selection.
"$root/scripts/package-window.sh" "$pkg/usr/bin/tarvik-configurator" "$work/help.txt" ||
  fail "the packaged window"
grep -q 'Tarvik-USB-MF Configurator' "$work/help.txt" && ! grep -q 'Not found HELP.rtf' "$work/help.txt" ||
  fail "the help page showed: $(head -5 "$work/help.txt")"
say "packaged window: the help page shows usr/share/tarvik/HELP.rtf"

# Installed with dpkg, its maintainer scripts run, and purged again.
bash "$root/scripts/check-deb-install.sh" "$deb" || fail "the installed package"

# --- the Windows installer under Wine ---------------------------------------------------
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;mountmgr.sys=d"
# Each step waits for the server to end (wineserver -w), so that what a program started (the
# uninstaller's copy of itself, Wine's services) has finished too.
wineboot -i >/dev/null 2>&1
wineserver -w
# The prefix's files and the registry's keys, without Wine's own churn (drive_c/windows) and
# the empty folder that the uninstaller's copy ran in: Windows' delete-at-next-start removes
# the copy, not that folder, under Wine.
snapshot() {
  (cd "$WINEPREFIX/drive_c" &&
    find . \( -path ./windows -o -path './users/*/Temp/~nsu*.tmp' -empty \) -prune -o -print | sort)
  for hive in HKLM HKCU; do
    wine reg query "$hive\Software" /s 2>/dev/null | tr -d '\r' | grep '^HKEY' | sort
  done
}
snapshot >"$work/before"
wine "$installer" /S /DESKTOP </dev/null >/dev/null 2>&1
wineserver -w
dir="$WINEPREFIX/drive_c/Program Files/Tarvik"
bash "$root/scripts/check-no-test-hooks.sh" "$dir" || fail "test hooks in the installed programs"
for f in tarvik.exe tarvik-configurator.exe HELP.rtf README.txt LICENSE.txt Uninstall.exe \
  Qt6Widgets.dll platforms/qwindows.dll sqldrivers/qsqlite.dll translations/qtbase_ru.qm; do
  [ -f "$dir/$f" ] || fail "the installer left no $f in C:\\Program Files\\Tarvik"
done
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarvik-USB-MF Configurator"
for link in "$menu/Tarvik-USB-MF Configurator.lnk" "$menu/Удалить Tarvik-USB-MF Configurator.lnk" \
  "$WINEPREFIX/drive_c/users/Public/Desktop/Tarvik-USB-MF Configurator.lnk"; do
  [ -f "$link" ] || fail "the installer made no ${link#"$WINEPREFIX/"}"
done
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvik-USB-MF Configurator'
entry=$(wine reg query "$key" 2>/dev/null | tr -d '\r') || fail "the installer registered no uninstaller"
size_kb=$(sed -n 's/.*EstimatedSize[[:space:]]*REG_DWORD[[:space:]]*0x\([0-9a-f]*\).*/\1/p' <<<"$entry")
[ -n "$size_kb" ] && [ $((16#$size_kb)) -gt 1000 ] || fail "no installed size registered: $entry"
grep -q 'DisplayIcon.*tarvik-configurator.exe' <<<"$entry" || fail "no icon registered: $entry"
say "installed under Wine ($((16#$size_kb)) KB registered): $(ls "$dir" | tr '\n' ' ')"

ln -s "$pty" "$WINEPREFIX/dosdevices/com4"
found=$(wine 'C:\Program Files\Tarvik\tarvik.exe' find 2>&1 | tr -d '\r') ||
  fail "installed tarvik.exe find: $found"
grep -q '^reader: Reader .* at COM4$' <<<"$found" || fail "installed tarvik.exe find said: $found"
say "installed tarvik.exe find: $(tail -1 <<<"$found")"
# The installed window finds the reader too: its status panel, read through the form dump,
# which the installed window lacks: the test build's window runs in its place, beside the
# installed Qt, plugins and help, and goes again before the uninstaller runs.
# No register here: the user's data would outlive the uninstaller, as it should.
cp "$mingw_test/src/app/tarvik-configurator.exe" "$dir/tarvik-configurator-dump.exe"
TARVIK_JOURNAL=none "$root/scripts/wine-window-dump.sh" "C:\\Program Files\\Tarvik\\tarvik-configurator-dump.exe" \
  "$work/form.txt" || fail "the installed window"
rm "$dir/tarvik-configurator-dump.exe"
grep -q '^StatusPanel0	.*	Reader .* at COM4$' "$work/form.txt" ||
  fail "the installed window said: $(grep StatusPanel "$work/form.txt")"
say "installed window: $(grep '^StatusPanel0' "$work/form.txt" | cut -f4)"
rm "$WINEPREFIX/dosdevices/com4"
eval "exec ${SIM[1]}>&-"
wait "$sim_pid" || true
sim_pid=""

# The uninstaller copies itself to the temporary folder and runs from there (wineserver -w
# waits for that copy); Windows deletes the copy at the next start, which wineboot -r is.
wine "$dir/Uninstall.exe" /S </dev/null >/dev/null 2>&1
wineserver -w
wineboot -r >/dev/null 2>&1
wineserver -w
snapshot >"$work/after"
diff "$work/before" "$work/after" >"$work/left" || fail "the uninstaller left behind:
$(cat "$work/left")"
say "uninstalled: nothing left behind"

say "OK: $(basename "$deb") $(stat -c %s "$deb") bytes, $(basename "$installer") $(stat -c %s "$installer") bytes"
