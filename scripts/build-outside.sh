#!/usr/bin/env bash
# Builds the outside programs BELLHOP ("bellhop.exe") and BOUNCE ("bounce") from the source tree of the
# public Acoustics Toolbox (GPL-3; its folders misc, tslib, Bellhop and Kraken, as published) into
# BUILD_DIR/outside/bin. They are never installed or shipped: a run finds Bellhop through BELLHOP_PATH and
# BOUNCE through PATH, and the tests look in BUILD_DIR/outside/bin (or TALV_OUTSIDE_BIN).
#
# Usage: scripts/build-outside.sh [--if-present] BUILD_DIR [SOURCE_DIR]
#
# SOURCE_DIR is the toolbox's folder (the one holding misc, tslib, Bellhop and Kraken); without it the
# folder named by TALV_OUTSIDE_SRC, else ../shared/outside/acoustics-toolbox beside the repository.
# Without sources, gfortran or make this fails with a message saying what is missing; --if-present
# (scripts/test.sh) turns that into a one-line note and success, so the tests of the real programs
# skip. Relative names are taken from the folder the script is called from.
set -euo pipefail
usage="usage: scripts/build-outside.sh [--if-present] BUILD_DIR [SOURCE_DIR]"
if_present=false
if [ "${1:-}" = "--if-present" ]; then
  if_present=true
  shift
fi
if [ $# -lt 1 ] || [ $# -gt 2 ] || [ -z "$1" ]; then
  echo "$usage" >&2
  exit 2
fi
build=$1
here=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -eq 2 ]; then
  src=$2
  named="the argument SOURCE_DIR"
elif [ -n "${TALV_OUTSIDE_SRC:-}" ]; then
  src=$TALV_OUTSIDE_SRC
  named="TALV_OUTSIDE_SRC"
else
  src=$here/../shared/outside/acoustics-toolbox
  named="the default folder beside the repository"
fi
folders=(misc tslib Bellhop Kraken)

# Stops: with --if-present a note and success, otherwise the reason on standard error and failure.
stop() {
  if $if_present; then
    echo "build-outside: $1; tests of the real programs will be skipped"
    exit 0
  fi
  echo "build-outside: $1" >&2
  if [ $# -gt 1 ]; then printf '%s\n' "${@:2}" >&2; fi
  exit 1
}

missing=()
for d in "${folders[@]}"; do
  [ -f "$src/$d/Makefile" ] || missing+=("$d")
done
if [ "${#missing[@]}" -gt 0 ]; then
  stop "no Acoustics Toolbox sources at $src ($named): ${missing[*]} missing" \
    "Get the public Acoustics Toolbox (Fortran, GPL-3) from its publishers' site, the Ocean Acoustics" \
    "Library (oalib.hlsresearch.com, \"Acoustics Toolbox\"), unpack it, and name the folder that holds" \
    "its misc, tslib, Bellhop and Kraken folders as the second argument or in TALV_OUTSIDE_SRC:" \
    "  bash scripts/build-outside.sh BUILD_DIR ~/acoustics-toolbox" \
    "  TALV_OUTSIDE_SRC=~/acoustics-toolbox bash scripts/build-outside.sh BUILD_DIR"
fi
if ! command -v gfortran >/dev/null || ! command -v make >/dev/null; then
  stop "gfortran or make missing (bash scripts/install-deps.sh installs both)"
fi

src=$(cd "$src" && pwd)
mkdir -p "$build/outside"
out=$(cd "$build/outside" && pwd)
# Built once per build folder and source folder; remove BUILD_DIR/outside to build again.
if [ -x "$out/bin/bellhop.exe" ] && [ -x "$out/bin/bounce" ] && [ "$(cat "$out/source.txt" 2>/dev/null)" = "$src" ]; then
  echo "build-outside: $out/bin already holds bellhop.exe and bounce built from $src"
  exit 0
fi

# The four folders are copied and compiled in BUILD_DIR/outside/src, so the source tree is only read.
rm -rf "$out/src" "$out/bin" "$out/source.txt"
mkdir -p "$out/src" "$out/bin"
for d in "${folders[@]}"; do
  cp -R "$src/$d" "$out/src/"
done
chmod -R u+w "$out/src" # a read-only source tree gives read-only copies
flags="-O2 -std=gnu -ffree-line-length-none -I../misc -I../tslib"
step() {
  local log="$out/$1.log"
  shift
  make -C "$out/src/$1" FC=gfortran FFLAGS="$flags" "${@:2}" >"$log" 2>&1 || {
    tail -20 "$log" >&2
    echo "build-outside: compiling $1 failed; the whole output is in $log" >&2
    exit 1
  }
}
step misc misc
step tslib tslib
step bellhop Bellhop bellhop.exe
step bounce Kraken bounce.exe
cp "$out/src/Bellhop/bellhop.exe" "$out/bin/bellhop.exe"
cp "$out/src/Kraken/bounce.exe" "$out/bin/bounce"
echo "$src" >"$out/source.txt"
echo "build-outside: built $out/bin/bellhop.exe and $out/bin/bounce from $src"
