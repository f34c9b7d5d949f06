#!/usr/bin/env bash
# Qt 6 for Windows (x86_64-w64-mingw32), built from Debian's own sources of the Qt that the
# Linux build uses, with the SQL drivers the register needs:
#   - SQLite: the amalgamation made from Debian's sqlite3 source, linked into the driver;
#   - PostgreSQL: libpq cross-built from Debian's postgresql-15 source (libpq.dll only).
# Sources come through `apt-get source` (a deb-src entry for the same archive is added when
# missing): apt checks each file against the signed Sources index and dpkg-source checks the
# .dsc's checksums again when it unpacks.
#
# The result is cached outside the checkout, in a folder keyed by a hash of this script, the
# toolchain file and the three source versions, so a machine builds it once:
#   ${TARVIK_QT_MINGW_CACHE:-$XDG_CACHE_HOME/tarvik (~/.cache/tarvik)}/qt-mingw-KEY/
#     qt/    Qt: bin/*.dll, lib/cmake, plugins/{platforms,styles,sqldrivers}, translations
#     deps/  sqlite3 (static) and libpq (bin/libpq.dll), with their headers
# Usage: scripts/build-qt-mingw.sh [--print-prefix]
#   --print-prefix  print the cached prefix's path (qt-mingw-KEY) and build nothing
# Environment: TARVIK_QT_MINGW_CACHE (the cache folder), JOBS (parallel jobs; default nproc).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
say() { echo "build-qt-mingw: $*"; }
fail() {
  echo "build-qt-mingw: FAILED: $*" >&2
  exit 1
}

# The Qt of the Linux build, and the SQLite and libpq it uses there.
pkg_source_version() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true; }
bash "$root/scripts/install-missing.sh" build-qt-mingw \
  dpkg-dev qt6-base-dev qt6-base-dev-tools libsqlite3-0 libpq5 \
  g++-mingw-w64-x86-64-posix cmake ninja-build tcl perl xz-utils bzip2 qt6-translations-l10n
qt_version="$(pkg_source_version libqt6core6)"
sqlite_version="$(pkg_source_version libsqlite3-0)"
pq_version="$(pkg_source_version libpq5)"
[ -n "$qt_version" ] && [ -n "$sqlite_version" ] && [ -n "$pq_version" ] ||
  fail "cannot tell the installed versions of Qt, SQLite and libpq"
toolchain="$root/cmake/mingw-w64.cmake"
key="$( (
  cat "$0" "$toolchain"
  echo "$qt_version $sqlite_version $pq_version"
  x86_64-w64-mingw32-g++-posix --version | head -1
) | sha256sum | cut -c1-16)"
cache="${TARVIK_QT_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvik}"
prefix="$cache/qt-mingw-$key"
if [ "${1:-}" = "--print-prefix" ]; then
  echo "$prefix"
  exit 0
fi
[ $# -eq 0 ] || fail "usage: $0 [--print-prefix]"
if [ -f "$prefix/complete" ]; then
  say "cached: $prefix"
  exit 0
fi
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
start=$(date +%s)
say "Qt $qt_version, SQLite $sqlite_version, libpq $pq_version -> $prefix"

# --- sources -----------------------------------------------------------------------------
if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base'; then
  say "adding deb-src entries for the machine's Debian archive"
  list=/etc/apt/sources.list.d/tarvik-src.sources
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $SUDO tee /etc/apt/sources.list.d/tarvik-src.list >/dev/null
  fi
  $SUDO apt-get update -q -o DPkg::Lock::Timeout=600 >/dev/null
fi
rm -rf "$prefix" "$prefix.work"
work="$prefix.work"
mkdir -p "$work/src" "$prefix/deps"
# A failed build keeps its folder (and its logs) for a look; the next run starts afresh.
trap 'echo "build-qt-mingw: FAILED (line $LINENO); logs in $work" >&2' ERR
cd "$work/src"
# As a plain user apt downloads into the current folder; as root it warns that _apt cannot.
apt-get source --download-only -q "qt6-base=$qt_version" "sqlite3=$sqlite_version" \
  "postgresql-15=$pq_version" 2>&1 | grep -v '^W: Download is performed unsandboxed' | grep -E '^(E|W):' && fail "apt-get source"
for dsc in qt6-base_*.dsc sqlite3_*.dsc postgresql-15_*.dsc; do
  # Unsigned .dsc signatures are checked when debian-keyring is there; the checksums always.
  dpkg-source --no-check -x "$dsc" "${dsc%%_*}" >/dev/null 2>"$work/dpkg-source.err" ||
    { cat "$work/dpkg-source.err"; fail "dpkg-source -x $dsc"; }
done
# dpkg-source --no-check skips only the OpenPGP signature; verify the checksums the .dsc lists.
for dsc in *.dsc; do
  sed -n '/^Checksums-Sha256:/,/^[^ ]/p' "$dsc" | awk 'NF == 3 { print $1 "  " $3 }' |
    sha256sum --quiet -c - || fail "checksums of $dsc"
done
say "sources fetched and verified ($(($(date +%s) - start)) s)"
# Qt 6.4 builds its DirectWrite font database only with Direct2D, but the Windows platform
# plugin asks for it whenever DirectWrite 3 is there: without Direct2D it keeps the GDI one.
integration="$work/src/qt6-base/src/plugins/platforms/windows/qwindowsintegration.cpp"
sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' "$integration"
[ "$(grep -c '^#if QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)$' "$integration")" = 2 ] ||
  fail "the DirectWrite patch of qwindowsintegration.cpp did not apply"

# --- SQLite: the amalgamation, as Qt's own bundled copy is built ---------------------------
# Made while libpq's configure (one core, mostly) runs.
deps="$prefix/deps"
mkdir -p "$deps/include" "$deps/lib" "$deps/bin"
build_sqlite() {
  cd "$work/src/sqlite3"
  mkdir -p host && cd host
  ../configure --disable-tcl >/dev/null
  make -s sqlite3.c >/dev/null
  x86_64-w64-mingw32-gcc-posix -O2 -DNDEBUG -DSQLITE_THREADSAFE=1 \
    -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_OMIT_COMPLETE -c sqlite3.c -o sqlite3.o
  x86_64-w64-mingw32-ar rcs "$deps/lib/libsqlite3.a" sqlite3.o
  cp sqlite3.h sqlite3ext.h "$deps/include/"
}
(build_sqlite) >"$work/sqlite.log" 2>&1 &
sqlite_pid=$!

# --- libpq ------------------------------------------------------------------------------
(
  cd "$work/src/postgresql-15"
  ./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
    LDFLAGS="-static-libgcc" --without-readline --without-zlib --without-icu \
    --without-openssl --without-gssapi --without-ldap --disable-nls >"$work/pq-configure.log" 2>&1
  make -s -C src/include >/dev/null
  make -s -j"$jobs" -C src/interfaces/libpq >"$work/pq-build.log" 2>&1
  # On Windows libpq.a is the DLL's import library.
  cp src/interfaces/libpq/libpq.dll "$deps/bin/"
  cp src/interfaces/libpq/libpq.a "$deps/lib/libpq.dll.a"
  cp src/interfaces/libpq/libpq-fe.h src/include/postgres_ext.h src/include/pg_config.h \
    src/include/pg_config_ext.h "$deps/include/"
)
say "libpq built ($(($(date +%s) - start)) s)"
wait "$sqlite_pid" || { tail -20 "$work/sqlite.log"; fail "SQLite"; }
say "SQLite amalgamation built"

# --- Qt ---------------------------------------------------------------------------------
# Only what the programs and their tests use: Core, Gui, Widgets, Sql, Test; the Windows
# platform plugin, the Windows styles, the SQLite and PostgreSQL drivers. Qt and the
# programs share the compiler's runtime DLLs, which go into Qt's bin folder as in Qt's own
# MinGW kits.
off=(network dbus opengl dynamicgl vulkan printsupport concurrent xml sql_odbc sql_mysql sql_ibase
  sql_oci sql_db2 icu glib zstd jpeg gif direct2d freetype fontconfig androiddeployqt
  windeployqt macdeployqt tabletevent sessionmanager pdf textodfwriter)
on=(sql sql_sqlite system_sqlite sql_psql testlib widgets gui png ico)
flags=()
for f in "${off[@]}"; do flags+=("-DFEATURE_$f=OFF"); done
for f in "${on[@]}"; do flags+=("-DFEATURE_$f=ON"); done
cmake -G Ninja -S "$work/src/qt6-base" -B "$work/qt-build" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DTARVIK_MINGW_FIND_ROOT="$deps" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix/qt" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DBUILD_SHARED_LIBS=ON \
  -DSQLite3_INCLUDE_DIR="$deps/include" -DSQLite3_LIBRARY="$deps/lib/libsqlite3.a" \
  -DPostgreSQL_INCLUDE_DIR="$deps/include" -DPostgreSQL_LIBRARY="$deps/lib/libpq.dll.a" \
  "${flags[@]}" >"$work/qt-configure.log" 2>&1 ||
  { tail -60 "$work/qt-configure.log"; fail "Qt's configure"; }
for f in sql_sqlite sql_psql widgets testlib; do
  grep -q "^FEATURE_$f:BOOL=ON" "$work/qt-build/CMakeCache.txt" ||
    fail "Qt configured without $f: $(grep -i "$f" "$work/qt-configure.log" | head -5)"
done
say "Qt configured ($(($(date +%s) - start)) s); building with $jobs jobs"
cmake --build "$work/qt-build" -j"$jobs" >"$work/qt-build.log" 2>&1 ||
  { grep -B5 -A20 -m3 'error' "$work/qt-build.log" | head -80; fail "Qt's build"; }
cmake --install "$work/qt-build" --strip >/dev/null
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  cp "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")" "$prefix/qt/bin/"
done
# Qt's own Russian translations, as Debian ships them for the Linux window.
mkdir -p "$prefix/qt/translations"
cp /usr/share/qt6/translations/qtbase_ru.qm "$prefix/qt/translations/"
echo "Qt $qt_version SQLite $sqlite_version libpq $pq_version built in $(($(date +%s) - start)) s" \
  >"$prefix/complete"
rm -rf "$work"
say "done in $(($(date +%s) - start)) s: $prefix ($(du -sh "$prefix" | cut -f1))"
