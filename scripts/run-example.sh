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
status=0
./build/src/app/talvorin build/examples/first-look.cfg || status=$?

# Exit code 4 means a simulation failed. No simulation type can run in this version yet, so for the
# example that is the expected end, as long as the log says that is the reason.
log=build/examples/first-look.log
if [ "$status" -eq 4 ] && grep -q "simulation type is not available yet" "$log" 2>/dev/null; then
    cat <<MSG

------------------------------------------------------------------------------------------
The example configuration was loaded, checked and saved as it would run:
    build/examples/first-look.cfg.archive   (the effective configuration)
    build/examples/first-look.log           (the run's log)
TALVORIN then stopped with exit code 4 ("Running simulation failed") because this version
cannot run a ray-trace simulation yet. That is the expected end today, not a crash; see
"What it does not do yet" in README.md.
------------------------------------------------------------------------------------------
MSG
    exit 0
fi
exit "$status"
