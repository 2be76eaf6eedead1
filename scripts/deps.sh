#!/usr/bin/env bash
# Installs the packages the project needs on Debian 12 or Debian 13, only
# those missing. Where a package's name differs between the releases, the
# one this release's apt knows is taken.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
updated=0
update() {
  [ "$updated" = 1 ] && return
  $SUDO apt-get update -qq
  updated=1
}

# The first of the names given that apt has a candidate for.
known() {
  local name
  for name in "$@"; do
    # Read whole: grep -q ending the pipe early would fail it under pipefail.
    if apt-cache policy "$name" 2>/dev/null | grep 'Candidate: [^(]' >/dev/null; then
      echo "$name"
      return 0
    fi
  done
  return 1
}
pick() {
  known "$@" || { update; known "$@"; } || { echo "deps: apt knows none of: $*" >&2; exit 1; }
}

# The sanitizer and libFuzzer runtime of the release's clang.
clang_runtime=$(pick libclang-rt-dev libclang-rt-14-dev)

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  libusb-1.0-0-dev libcups2-dev cups-daemon cups-client cups-bsd
  libmicrohttpd-dev libcpp-httplib-dev
  clang "$clang_runtime"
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
update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
