#!/usr/bin/env bash
# Builds the fuzz targets under fuzz/ with clang and libFuzzer (-fsanitize=fuzzer,address,undefined)
# in a build folder of their own, and runs one target for a while.
#
#   scripts/fuzz.sh --list                      names of the targets
#   scripts/fuzz.sh --build [name]              build every target, or one
#   scripts/fuzz.sh <name> [seconds] [opts...]  build and run one (default 600 s); opts go to libFuzzer
#
# New inputs go to build-fuzz/runs/<name>/corpus, findings to build-fuzz/runs/<name>/ (crash-*,
# leak-*, timeout-*, oom-*); the seed corpus fuzz/corpus/<name>/ is only read. Replay a finding with
# build-fuzz/fuzz/fuzz_<name> <file>. Environment: TALV_FUZZ_BUILD (build folder), TALV_FUZZ_JOBS
# (parallel compile jobs, default 3).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${TALV_FUZZ_BUILD:-$ROOT/build-fuzz}
JOBS=${TALV_FUZZ_JOBS:-3}

targets() {
  for f in "$ROOT"/fuzz/*_fuzz.cpp; do
    basename "$f" _fuzz.cpp
  done
}

configure() {
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -G Ninja -S "$ROOT" -B "$BUILD" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
      -DTALV_SANITIZE=ON -DTALV_FUZZ=ON -DTALV_BUILD_BENCH=OFF
  fi
}

build() {
  configure
  if [ $# -gt 0 ]; then
    ninja -C "$BUILD" -j "$JOBS" "fuzz_$1"
  else
    local all=()
    for t in $(targets); do all+=("fuzz_$t"); done
    ninja -C "$BUILD" -j "$JOBS" "${all[@]}"
  fi
}

case "${1:-}" in
  "" | -h | --help)
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  --list)
    targets
    exit 0
    ;;
  --build)
    shift
    build "$@"
    exit 0
    ;;
esac

NAME=$1
SECONDS_TO_RUN=${2:-600}
shift
[ $# -gt 0 ] && shift
if [ ! -f "$ROOT/fuzz/${NAME}_fuzz.cpp" ]; then
  echo "fuzz.sh: no target '$NAME' (see --list)" >&2
  exit 2
fi
build "$NAME"

RUN="$BUILD/runs/$NAME"
mkdir -p "$RUN/corpus" "$RUN/work"
# Readers resolve relative names from the working folder: keep it a scratch folder.
cd "$RUN/work"
export LSAN_OPTIONS="suppressions=$ROOT/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The HDF5 library asks for the sizes a damaged file's metadata gives (up to many GiB, or sizes
# that wrapped) before it reads anything; the allocator refuses such requests by returning null,
# which the library reports as an error, instead of stopping the run. Memory really used is still
# bounded by -rss_limit_mb, and the project's own code checks sizes before it allocates.
export ASAN_OPTIONS="allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
exec "$BUILD/fuzz/fuzz_$NAME" \
  -max_total_time="$SECONDS_TO_RUN" -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=65536 -print_final_stats=1 \
  -artifact_prefix="$RUN/" "$@" "$RUN/corpus" "$ROOT/fuzz/corpus/$NAME"
