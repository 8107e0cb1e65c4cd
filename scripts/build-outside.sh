#!/usr/bin/env bash
# Builds the real outside programs BELLHOP ("bellhop.exe") and BOUNCE ("bounce") from the Acoustics
# Toolbox sources beside the repository (../shared/outside/acoustics-toolbox, or the folder named by
# TALV_OUTSIDE_SRC) into BUILD_DIR/outside/bin, for tests only: they are never installed or shipped.
# The tests look for them there (or in the folder named by TALV_OUTSIDE_BIN) and skip with a message
# when they are absent. Without the sources this does nothing and succeeds.
#
# Usage: scripts/build-outside.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: scripts/build-outside.sh BUILD_DIR}
here=$(cd "$(dirname "$0")/.." && pwd)
src=${TALV_OUTSIDE_SRC:-$here/../shared/outside/acoustics-toolbox}
if [ ! -f "$src/build.sh" ]; then
  echo "build-outside: no toolbox sources at $src; tests of the real programs will be skipped"
  exit 0
fi
if ! command -v gfortran >/dev/null || ! command -v make >/dev/null; then
  echo "build-outside: gfortran or make missing (scripts/install-deps.sh); tests of the real programs will be skipped"
  exit 0
fi
out="$build/outside"
# Built once per build folder; remove BUILD_DIR/outside to build again.
if [ -x "$out/bin/bellhop.exe" ] && [ -x "$out/bin/bounce" ]; then
  echo "build-outside: $out/bin already holds bellhop.exe and bounce"
  exit 0
fi
bash "$src/build.sh" "$out"
