#!/usr/bin/env bash
# Installs what is missing, builds, and starts Mac Wayloom from the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DWAYLOOM_SANITIZE=OFF
exec "${WAYLOOM_BUILD_DIR:-build}/bin/mac-wayloom" "$@"
