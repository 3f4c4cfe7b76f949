#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export WAYLOOM_BUILD_DIR=${WAYLOOM_BUILD_DIR:-build-test}
scripts/build.sh -DWAYLOOM_SANITIZE=ON -DWAYLOOM_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
export QT_QPA_PLATFORM=offscreen
# Leaks fail the run; the suppressions name only outside libraries' own caches kept until exit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
cd "$WAYLOOM_BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --label-exclude fuzz
# The fuzz programs last run alone, so their time budget does not slow the window tests.
ctest --output-on-failure --parallel "$(nproc)" --label-regex fuzz
