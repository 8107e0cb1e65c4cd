#!/usr/bin/env bash
# Installs the dependencies, builds an optimised TALVORIN and runs it on an example configuration.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTALV_BUILD_TESTS=OFF -DTALV_BUILD_BENCH=OFF
cmake --build build -j "$(nproc)" --target talvorin
example="${1:-examples/first-look.cfg}"
./build/src/app/talvorin "$example"
