#!/usr/bin/env bash
# Installs the dependencies, builds an optimised TALVORIN and runs it on an example configuration.
#
# The bundled example runs in a copy of the examples folder under build/, so the run's log and
# archive copy do not land in the source tree. A configuration (or folder) named on the command
# line runs where it is, its name taken from the folder the script was called from.
set -euo pipefail
caller=$(pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

bash scripts/install-deps.sh
# A build folder made earlier with another generator is configured afresh for Ninja.
if [ -f build/CMakeCache.txt ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' build/CMakeCache.txt; then
    rm -rf build/CMakeCache.txt build/CMakeFiles
fi
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=Release -DTALV_BUILD_TESTS=OFF -DTALV_BUILD_BENCH=OFF
cmake --build build --target talvorin

if [ $# -gt 0 ]; then
    cd "$caller"
    exec "$repo/build/src/app/talvorin" "$@"
fi

rm -rf build/examples
cp -r examples build/examples
./build/src/app/talvorin build/examples/ray-trace.cfg
cat <<MSG

------------------------------------------------------------------------------------------
The ray-trace example ran. Its results are in build/examples:
    ray-trace-rays.txt   (the ray paths)
    ray-trace.log        (the run's log)
The other examples there run the same way: build/src/app/talvorin build/examples/<name>.cfg
------------------------------------------------------------------------------------------
MSG
