#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Quiet and quick when everything is present already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfltk1.3-dev libjpeg-dev
  libboost-dev libboost-serialization-dev libboost-filesystem-dev
  libboost-thread-dev libboost-date-time-dev
  libcurl4-openssl-dev libmbedtls-dev libastyle-dev
  openssl python3 python3-pyftpdlib vsftpd
  xvfb xauth xdotool x11-apps imagemagick
  acl e2fsprogs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

# The tests start vsftpd themselves, on 127.0.0.1 with a configuration of their
# own; the system service that the package sets up is not wanted.
if [[ " ${missing[*]} " == *" vsftpd "* ]] && command -v systemctl >/dev/null && [ -d /run/systemd/system ]; then
  $SUDO systemctl disable --now vsftpd >/dev/null 2>&1 || true
fi
