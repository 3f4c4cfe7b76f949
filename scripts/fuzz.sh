#!/usr/bin/env bash
# Runs one fuzz target for a while on its corpus: scripts/fuzz.sh TARGET SECONDS
# Builds the fuzz programs into build-fuzz/ first unless --bin names a folder that holds them.
# New inputs go into the corpus folder; a crash leaves its input in <corpus>/../fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="" CORPUS=""
while [ $# -gt 2 ]; do
  case $1 in
    --bin) BIN=$2; shift 2 ;;
    --corpus) CORPUS=$2; shift 2 ;;
    *) echo "usage: scripts/fuzz.sh [--bin DIR] [--corpus DIR] TARGET SECONDS" >&2; exit 2 ;;
  esac
done
[ $# -eq 2 ] || { echo "usage: scripts/fuzz.sh [--bin DIR] [--corpus DIR] TARGET SECONDS" >&2; exit 2; }
TARGET=$1 SECONDS_TO_RUN=$2
if [ -z "$BIN" ]; then
  BIN=build-fuzz
  CC=clang CXX=clang++ cmake -S fuzz -B "$BIN" -G Ninja >/dev/null
  cmake --build "$BIN" --parallel "${WAYLOOM_JOBS:-$(nproc)}"
fi
[ -n "$CORPUS" ] || CORPUS="$BIN/corpus"
if [ ! -d "$CORPUS/$TARGET" ]; then
  QT_QPA_PLATFORM=offscreen "$BIN/fuzz_seeds" "$CORPUS"
fi
ARTIFACTS="$CORPUS/../fuzz-artifacts/$TARGET"
mkdir -p "$ARTIFACTS"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# -max_len: a memory image is a 64 KB sector and more; other inputs need less room.
# -rss_limit_mb: a reader that sizes a buffer by what the input claims shows up as out-of-memory.
MAX_LEN=65536
[ "$TARGET" = fuzz_decoder ] && MAX_LEN=200000
exec "$BIN/$TARGET" -max_total_time="$SECONDS_TO_RUN" -max_len="$MAX_LEN" -timeout=30 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$ARTIFACTS/" "$CORPUS/$TARGET"
