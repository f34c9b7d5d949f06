#!/usr/bin/env bash
# The .deb installed for real, its maintainer scripts run as dpkg runs them:
#   - postinst makes the group tarvik and /var/lib/tarvik (root:tarvik, 2770);
#   - two plain accounts of the group issue `create --code next` with the installed tarvik on
#     the installed simulator into the shared register /var/lib/tarvik/journal.sqlite3, one
#     after the other with no number twice; an account outside the group is told that its
#     register is its own, and is refused the shared one;
#   - reinstalling and upgrading leave the folder and the register as they were;
#   - purging keeps a register and its folder, and with the folder empty takes the folder
#     away, leaving none of the package's files.
# It runs as root and puts the machine back as it found it (package purged, accounts, group
# and folder removed), even when a step fails; it refuses to start where a tarvik package,
# the group or the folder is there already.
#
# Usage (as root): scripts/check-deb-install.sh DEB
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deb="$(realpath "$1")"
folder=/var/lib/tarvik
register=$folder/journal.sqlite3
desks=(tarvik-check-a tarvik-check-b)
stranger=tarvik-check-c

say() { echo "check-deb-install: $*"; }
fail() {
  echo "check-deb-install: FAILED: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "run as root: it installs the package and makes accounts"
status=$(dpkg-query -W -f='${db:Status-Status}' tarvik 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] ||
  fail "a tarvik package is on this machine ($status): not touching it"
! getent group tarvik >/dev/null || fail "the group tarvik is there already"
[ ! -e "$folder" ] || fail "$folder is there already"
for user in "${desks[@]}" "$stranger"; do
  ! id -u "$user" >/dev/null 2>&1 || fail "the account $user is there already"
done

# What the package needs from Debian, put there as the check's other tools are; the package
# itself goes in and out through apt-get, which waits for another dpkg that is running.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/[|(].*//; s/[[:space:]]//g' | grep .)
# shellcheck disable=SC2086
bash "$root/scripts/install-missing.sh" check-deb-install $depends
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 "$@" >>"$work/apt.log" 2>&1 ||
    fail "apt-get $*: $(tail -20 "$work/apt.log")"
}

work="$(mktemp -d /tmp/tarvik-deb-install.XXXXXX)"
chmod 0755 "$work"
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  if dpkg-query -W -f='${db:Status-Status}' tarvik 2>/dev/null | grep -qv not-installed; then
    DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 purge tarvik \
      >/dev/null 2>&1 || dpkg --purge tarvik >/dev/null 2>&1 || true
  fi
  for user in "${desks[@]}" "$stranger"; do
    id -u "$user" >/dev/null 2>&1 && userdel "$user" >/dev/null 2>&1 || true
  done
  getent group tarvik >/dev/null && groupdel tarvik || true
  rm -rf "$folder" "$work"
}
trap cleanup EXIT

# A path's rights, owner and group: 2770 root:tarvik.
rights() { stat -c '%a %U:%G' "$1"; }
installed() { dpkg-query -W -f='${db:Status-Status}' tarvik 2>/dev/null | grep -qx installed; }

# --- installed: the group and the folder --------------------------------------------------
apt_get install "$deb"
installed || fail "apt-get left tarvik $(dpkg-query -W -f='${db:Status-Status}' tarvik)"
dpkg -L tarvik >"$work/files"
getent group tarvik >/dev/null || fail "postinst made no group tarvik"
[ "$(rights "$folder")" = "2770 root:tarvik" ] || fail "$folder after postinst: $(rights "$folder")"
say "installed: group tarvik, $folder $(rights "$folder")"

# --- the accounts of a desk -----------------------------------------------------------------
for user in "${desks[@]}"; do
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
    --groups tarvik "$user"
done
useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$stranger"

ports="$work/ports"
mkdir -p "$ports"
coproc SIM { exec /usr/bin/tarvik-reader-sim --com 3 --ports-dir "$ports" --card fresh-1k \
  --uid 11000000 2>"$work/sim.err"; }
sim_pid=$SIM_PID
line=""
read -r -t 30 line <&"${SIM[0]}" || true
[[ "$line" == ready* ]] || fail "the installed simulator did not start: $line $(cat "$work/sim.err")"
pty="${line##* }"
# A fresh card on the reader for the next create.
place() {
  local answer=""
  echo "place fresh-1k $1" >&"${SIM[1]}"
  read -r -t 30 answer <&"${SIM[0]}" || true
  [[ "$answer" == "ok placed"* ]] || fail "the simulator: $answer"
}

# The installed tarvik as USER (with the variables NAME=VALUE given first), logged in as a
# desktop session would be: the groups of its entry in /etc/group, umask 022, a home of its
# own, the reader's terminal handed to it.
as() {
  local user=$1 vars=()
  shift
  while [[ "$1" == *=* ]]; do
    vars+=("$1")
    shift
  done
  local home="$work/home-$user"
  [ -d "$home" ] || install -d -o "$user" -g "$(id -g "$user")" -m 0700 "$home"
  chown "$user" "$pty"
  (umask 022 && setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
    env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" USER="$user" \
    TARVIK_PORTS_DIR="$ports" TARVIK_KEYS_FILE="$home/no-keys" "${vars[@]}" /usr/bin/tarvik "$@" 2>&1)
}
create=(create --facility 30 --code next --key A1.B2.C3.D4.E5.F6 --work-sector 3 --format 1)
# The code that `create` as USER issued; fails the check when it issued none.
issue() {
  local out
  out=$(as "$1" "${create[@]}") || fail "create as $1: $out"
  sed -n 's/^code: //p' <<<"$out" | grep . || fail "create as $1 printed no code: $out"
}

for user in "${desks[@]}"; do
  where=$(as "$user" journal where) || fail "journal where as $user: $where"
  [ "$where" = "$register" ] || fail "journal where as $user in the group: $where"
done
codes=()
n=0
for _ in 1 2; do
  for user in "${desks[@]}"; do
    n=$((n + 1))
    place "$((n + 11))000000"
    codes+=("$(issue "$user")")
  done
done
[ "${codes[*]}" = "0 1 2 3" ] || fail "the desks' codes in turn: ${codes[*]}"
[ "$(rights "$register")" = "660 ${desks[0]}:tarvik" ] || fail "$register: $(rights "$register")"
leftover=$(ls -A "$folder")
[ "$leftover" = journal.sqlite3 ] || fail "$folder holds: $leftover"
say "${desks[*]}: codes ${codes[*]} in turn into $register ($(rights "$register"))"

# Outside the group: a register of its own, said to be so; the shared one refused with the
# group to join, and nothing of this account's left in the folder.
where=$(as "$stranger" journal where) || fail "journal where as $stranger: $where"
grep -q "private to this account" <<<"$where" && ! grep -qF "$register" <<<"$where" ||
  fail "journal where outside the group: $where"
place 99000000
refused=$(as "$stranger" TARVIK_JOURNAL="$register" "${create[@]}") &&
  fail "$stranger issued into the shared register: $refused"
grep -q "may not write in the folder $folder .*must be a member of the group tarvik" <<<"$refused" ||
  fail "$stranger was told: $refused"
[ "$(ls -A "$folder")" = journal.sqlite3 ] || fail "$stranger left in $folder: $(ls -A "$folder")"
say "$stranger: a private register, refused the shared one"
eval "exec ${SIM[1]}>&-"
wait "$sim_pid" || true
sim_pid=""

# --- reinstalled and upgraded: the folder and the register as they were --------------------
state() { stat -c '%n %a %U:%G %s %Y %Z' "$folder" "$register" && sha256sum "$register"; }
state >"$work/before"
apt_get install --reinstall "$deb"
state | diff "$work/before" - || fail "reinstalling changed the register's folder"
# The same package as a later version: dpkg runs the old one's prerm and postrm and the new
# one's postinst with the version it had.
unpacked="$work/upgrade"
dpkg-deb -R "$deb" "$unpacked"
sed -i 's/^Version: .*/&+check1/' "$unpacked/DEBIAN/control"
dpkg-deb -b -Zgzip "$unpacked" "$work/upgrade.deb" >/dev/null
apt_get install "$work/upgrade.deb"
state | diff "$work/before" - || fail "upgrading changed the register's folder"
say "reinstalled and upgraded to $(dpkg-query -W -f='${Version}' tarvik): $folder and the register as they were"

# --- purged --------------------------------------------------------------------------------
# Nothing of the package is left: its files, and dpkg's record of it.
gone() {
  ! installed || fail "tarvik is still installed after $1"
  ! dpkg -L tarvik >/dev/null 2>&1 || fail "dpkg still lists tarvik's files after $1"
  while read -r f; do
    [ -d "$f" ] || [ ! -e "$f" ] || fail "$f is left after $1"
  done <"$work/files"
  [ ! -e /usr/bin/tarvik ] || fail "/usr/bin/tarvik is left after $1"
}
apt_get purge tarvik
gone "the purge"
state | diff "$work/before" - || fail "the purge touched the register's folder"
say "purged with a register: $folder and the register kept, the package's files gone"

rm "$register"
apt_get install "$deb"
[ "$(rights "$folder")" = "2770 root:tarvik" ] || fail "$folder after reinstalling: $(rights "$folder")"
apt_get purge tarvik
gone "the second purge"
[ ! -e "$folder" ] || fail "the purge left $folder: $(ls -lA "$folder")"
say "purged with the folder empty: no $folder, nothing of the package left (${SECONDS} s)"
