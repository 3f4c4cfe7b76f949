#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Mac Wayloom needs.
# Only missing packages are installed; safe to run again.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config ccache
  # fuzzing (libFuzzer comes with clang's runtime libraries)
  clang libclang-rt-dev
  # libraries
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-charts-dev qt6-webengine-dev
  libqt6svg6 qt6-qpa-plugins libgl-dev qt6-image-formats-plugins
  libsqlite3-dev zlib1g-dev
  libgtest-dev libgmock-dev
  # tools the program runs
  libimage-exiftool-perl libplist-utils
  # independent checkers used by the tests
  gpsbabel python3 unzip zip p7zip-full libxml2-utils sqlite3 perl nodejs libjpeg-turbo-progs
  # zone data for the tests that read dates under other time zones
  tzdata
  # profiling the benchmarks
  linux-perf
  # headless display for the window tests and screenshots
  xvfb xauth fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -y
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
