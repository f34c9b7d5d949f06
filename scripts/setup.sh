#!/usr/bin/env bash
# Installs what building, running and testing the configurator needs on Debian 12.
# Run as root (or with sudo). Installs only what is missing, so a second run is quick.
set -euo pipefail

packages=(
  build-essential cmake make pkg-config git clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev libgl-dev libcli11-dev qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-psql postgresql-15
  xvfb xauth fonts-dejavu-core xdotool xclip
  socat python3 python3-crcmod libfreefare-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix
  scdoc nsis file devscripts
  libreoffice-calc-nogui
)
# Wine and the screenshot tools are needed only for the Windows checks and for looking at
# the window, lintian and the other package checkers only for scripts/package-check.sh;
# scripts that need them install them themselves. scdoc (manual pages), nsis (the Windows
# installer) and file (CPack's dependency search) are for `make package`, devscripts
# (hardening-check) for checking the packaged programs' hardening. libreoffice-calc-nogui
# (about two minutes to install) opens the register's exports as a spreadsheet would.
if [ "${1:-}" = "--all" ]; then
  packages+=(wine wine64 imagemagick x11-apps)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q -o DPkg::Lock::Timeout=600
$SUDO apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
