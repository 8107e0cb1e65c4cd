#!/usr/bin/env bash
# Installs every package TALVORIN needs to build, run and test, from Debian 12's archive.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache
  libeigen3-dev libfftw3-dev libhdf5-dev hdf5-tools
  libconfig++-dev libembree-dev libtbb-dev libassimp-dev libfmt-dev libre2-dev
  nlohmann-json3-dev libhowardhinnant-date-dev libglfw3-dev libglm-dev
  libgl-dev libgsl-dev libstb-dev libargs-dev libcerf-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core
  # gfortran and make build the real Bellhop and BOUNCE for tests (scripts/build-outside.sh)
  gfortran make
  # numpy runs the README's reader of Bellhop's shade file in its test
  python3-numpy
  # a virtual X server with Mesa's software OpenGL (llvmpipe) and the X tools that find windows, send
  # keys and take screenshots, for the tests of the viewers
  xvfb libgl1-mesa-dri x11-utils x11-apps xdotool imagemagick
  # clang with its libFuzzer runtime and OpenMP, for scripts/fuzz.sh
  clang libclang-rt-14-dev libomp-dev
)

# Nothing to do (no sudo, no network) when every package is installed already.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null |
  awk '$4 == "installed" { print $1 }' | sort -u | wc -l || true)
if [ "$installed" -eq "${#PACKAGES[@]}" ]; then
  echo "All ${#PACKAGES[@]} packages TALVORIN needs are installed."
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${PACKAGES[@]}"
