#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, only those missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  libusb-1.0-0-dev libcups2-dev cups-daemon cups-client cups-bsd
  libcpp-httplib-dev
  clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin
  xvfb xauth time
  qt6-translations-l10n fonts-wqy-microhei
  lintian desktop-file-utils appstream curl
  umockdev libumockdev-dev gir1.2-umockdev-1.0
  chromium python3-websocket
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: everything is installed"
  exit 0
fi

echo "deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
