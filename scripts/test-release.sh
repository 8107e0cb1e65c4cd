#!/usr/bin/env bash
# The optimised build of the tests, beside the sanitized one: a Release build without sanitizers
# (warnings are errors) of every test program that holds tests a sanitized build cannot run (an
# address-space or descriptor limit the sanitizer's own start does not fit in, a refused allocation the
# sanitizer's allocator reports itself, a memory figure its own memory hides), with the program, the
# program that refuses a chosen allocation and the stand-ins they start; then every test of those
# programs. Such a program is found, not listed: a tests/<folder> whose sources ask whether the build
# has the address sanitizer (tests/support/Sanitizers.h's kSanitizedBuild, or the compiler's own
# __SANITIZE_ADDRESS__ or __has_feature(address_sanitizer)). Prints the wall time of the build and of the tests; exits with the first failure's status
# (configure, build or tests).
# Usage: scripts/test-release.sh [BUILD_DIR [JOBS [JUNIT_FILE]]]
#   BUILD_DIR  build-release unless given; JOBS the CPUs the process may use unless given;
#   JUNIT_FILE where CTest writes its results (BUILD_DIR/Testing/Temporary/LastTest.junit.xml unless given)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build-release}
jobs=${2:-$(nproc)}
junit=${3:-$PWD/$dir/Testing/Temporary/LastTest.junit.xml}
# The test programs (tests/<folder>, each built from its *_test.cpp files) that hold tests a sanitized
# build skips for the sanitizer's sake (tests/support and tests/refusing ask too, but hold no program).
folders=()
for folder in tests/*/; do
    folder=$(basename "$folder")
    if grep -rqE --include='*.cpp' --include='*.h' 'kSanitizedBuild|__SANITIZE_ADDRESS__|address_sanitizer' \
        "tests/$folder" && [ -n "$(find "tests/$folder" -name '*_test.cpp' -print -quit)" ]; then
        folders+=("$folder")
    fi
done
if [ "${#folders[@]}" -eq 0 ]; then
    echo "test-release.sh: no test program asks whether it was built with the address sanitizer" >&2
    exit 2
fi

# A build folder made earlier with another generator is configured afresh for Ninja.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
start=$(date +%s)
cmake -G Ninja -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTALV_SANITIZE=OFF -DTALV_WERROR=ON \
      -DTALV_BUILD_BENCH=OFF
# Each test program depends on the program, the stand-ins and (the whole-program tests) the refusing
# program, so naming the test programs builds those too, and nothing else.
targets=()
for folder in "${folders[@]}"; do
    targets+=("tests_$folder")
done
status=0
cmake --build "$dir" -j "$jobs" --target "${targets[@]}" || status=$?
built=$(date +%s)
if [ "$status" -eq 0 ]; then
    # One CTest test a program, or one a shard or a test run alone: core, environment.0, app.3, app.own.1.
    names=$(IFS='|'; echo "${folders[*]}")
    mkdir -p "$(dirname "$junit")"
    rm -f "$junit"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -R "^($names)(\\.[0-9]+|\\.own\\.[0-9]+)?\$" \
          --output-junit "$junit" --test-output-size-passed 100000000 || status=$?
fi
tested=$(date +%s)
echo "test-release.sh: optimised build $((built - start)) s, its tests $((tested - built)) s on $jobs cores" \
     "($(IFS=' '; echo "${targets[*]}"))"
exit "$status"
