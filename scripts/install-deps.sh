#!/usr/bin/env bash
# Installs the Debian packages Quillmate needs to build, test and run.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6svg6-dev
  libcurl4-openssl-dev libssl-dev libsodium-dev libxlsxwriter-dev libical-dev
  libxcb1-dev libxcb-keysyms1-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool openssl python3 python3-aiosmtpd poppler-utils fonts-dejavu-core trayer x11-utils
  dbus-daemon python3-dbusmock strace clang-format
  radicale xandikos python3-caldav
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
