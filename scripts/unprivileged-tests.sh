#!/usr/bin/env bash
# Runs the tests that depend on privileges a second time as a plain user: root opens a
# port left in exclusive mode and reads files whatever their owner, so a run as root alone
# hides faults that every operator would meet.
# Usage (as root): scripts/unprivileged-tests.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
user=tarvik-ci

if [ "$(id -u)" -ne 0 ]; then
  echo "unprivileged-tests: run as root (it switches to the user $user itself)" >&2
  exit 2
fi
if ! id -u "$user" >/dev/null 2>&1; then
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
fi

# The user must reach the test programs and the programs they start: each folder on the way
# gets search permission for others (no listing), the build tree read permission.
dir="$build"
while [ "$dir" != "/" ]; do
  if ! setpriv --reuid="$user" --regid="$user" --clear-groups test -x "$dir"; then
    echo "unprivileged-tests: giving others search permission on $dir"
    chmod o+x "$dir"
  fi
  dir="$(dirname "$dir")"
done
chmod -R o+rX "$build"

home="$(mktemp -d /tmp/tarvik-ci-home.XXXXXX)"
chown "$user:" "$home"
trap 'rm -rf "$home"' EXIT

as_user() {
  # No supplementary groups: the user is in no group that owns serial devices.
  setpriv --reuid="$user" --regid="$user" --clear-groups \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" TMPDIR="$home" LANG=C.UTF-8 \
    TARVIK_JOURNAL=none "$@"
}

as_user id
status=0
# The termios port over pseudo-terminals, every command-line test (they run tarvik against
# tarvik-reader-sim on pseudo-terminals and use the keys file), and the checks of owner and
# permissions of the keys file and the settings files.
as_user "$build/tests/test_link" --gtest_filter='Posix*' || status=1
as_user "$build/tests/test_cli" || status=1
as_user "$build/tests/test_config" --gtest_filter='KeysFile*' || status=1
# The site's settings file: its owner and rights, and `tarvik config set --site` without them.
as_user "$build/tests/test_site" || status=1
# The register's file: made private, and narrowed when others may read it; read as it stands
# in a folder this user may not write; a damaged file and a full one told as such; the
# machine's shared register left for the user's own when its folder is closed to the user.
# (Two accounts sharing one register, SharedRegister.*, run as root: they switch accounts.)
if [ -x "$build/tests/journal/test_journal" ]; then
  as_user "$build/tests/journal/test_journal" \
    --gtest_filter='RegisterFile.*:ReadOnlyRegister.*:DamagedRegister.*:FullDisk.*:DefaultRegister.*' ||
    status=1
fi
if [ "$status" -ne 0 ]; then
  echo "unprivileged-tests: FAILED as $user" >&2
  exit 1
fi
echo "unprivileged-tests: OK as $user"
