#!/usr/bin/env bash
# Configures and builds into build/ (or $WAYLOOM_BUILD_DIR). Extra arguments go to cmake at configure time.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${WAYLOOM_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja "$@"
cmake --build "$BUILD_DIR" --parallel "${WAYLOOM_JOBS:-$(nproc)}"
