#!/usr/bin/env bash
# Installs the dependencies, builds TALVORIN with AddressSanitizer and UndefinedBehaviorSanitizer
# (warnings are errors) and runs every test, among them an install into a temporary folder. Where the
# Acoustics Toolbox sources lie beside the repository (../acoustics-toolbox or the project's test copy
# ../shared/outside/acoustics-toolbox, or the folder named by TALV_OUTSIDE_SRC), the real Bellhop and
# BOUNCE are built for the tests that compare against them (they are skipped otherwise), from a copy of
# its folders as published.
# Checks that clang accepts the library and fuzz sources too (scripts/clang-check.sh; the fuzz targets
# are built with clang). Then an optimised build without sanitizers (scripts/test-release.sh, in
# build-release) runs the test programs that hold the tests a sanitized build cannot run, all their tests.
# Prints the wall time of each step, and ends by naming every skipped test and GoogleTest case with its
# reason that no build ran (scripts/skipped-tests.sh), then every failed case with its failure in each
# build (scripts/failed-tests.sh). A failure in either build fails the run, and so does a case no build
# ran for a reason other than this machine's (its skip message does not start "this machine: ").
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# A build folder made earlier with another generator is configured afresh for Ninja.
if [ -f build-test/CMakeCache.txt ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' build-test/CMakeCache.txt; then
    rm -rf build-test/CMakeCache.txt build-test/CMakeFiles
fi
jobs=$(nproc)
start=$(date +%s)
cmake -G Ninja -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTALV_SANITIZE=ON -DTALV_WERROR=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -Og"
# clang's syntax-only pass needs only the compile commands the configuration wrote (no source is
# generated), so it runs beside the build at a lower priority: it takes the cores the build leaves idle
# (its links, its last long sources) rather than a step of its own.
clangLog=build-test/clang-check.log
setsid nice -n 10 bash scripts/clang-check.sh build-test "$jobs" >"$clangLog" 2>&1 &
clangPid=$!
buildStatus=0
cmake --build build-test -j "$jobs" || buildStatus=$?
if [ "$buildStatus" -ne 0 ]; then
    kill -- -"$clangPid" 2>/dev/null || true # its own process group: the pass's workers too
    wait "$clangPid" 2>/dev/null || true
    exit "$buildStatus"
fi
# The real Bellhop and BOUNCE, built as README.md tells a user, from a tree laid out as the toolbox is
# published: a copy of the four folders of the toolbox, nothing else. The toolbox is the folder named by
# TALV_OUTSIDE_SRC, else the first that holds it of ../acoustics-toolbox (where "Using a real Bellhop" says
# to unpack it) and ../shared/outside/acoustics-toolbox (the project's test copy). Without sources or
# gfortran this is a one-line note naming the folders looked in, and the tests of the real programs skip.
if [ -n "${TALV_OUTSIDE_SRC:-}" ]; then
    candidates=("$TALV_OUTSIDE_SRC")
else
    candidates=(../acoustics-toolbox ../shared/outside/acoustics-toolbox)
fi
toolbox=
looked=
for candidate in "${candidates[@]}"; do
    shown=$candidate
    case $candidate in /*) ;; *) shown=$PWD/$candidate ;; esac
    looked="${looked:+$looked, }$shown"
    if [ -z "$toolbox" ] && [ -f "$candidate/misc/Makefile" ] && [ -f "$candidate/tslib/Makefile" ] &&
        [ -f "$candidate/Bellhop/Makefile" ] && [ -f "$candidate/Kraken/Makefile" ]; then
        toolbox=$candidate
    fi
done
if [ -n "$toolbox" ]; then
    published=build-test/outside-published
    rm -rf "$published"
    mkdir -p "$published"
    for folder in misc tslib Bellhop Kraken; do
        cp -R "$toolbox/$folder" "$published/"
    done
    chmod -R u+w "$published"
    bash scripts/build-outside.sh --if-present build-test "$published"
else
    echo "test.sh: no Acoustics Toolbox sources (its misc, tslib, Bellhop and Kraken folders) in $looked;" \
        "tests of the real programs will be skipped (see \"Using a real Bellhop\" in README.md)"
fi
built=$(date +%s)
# From here the check is what the run waits for: back to the build's priority, where that may be done
# (lowering a priority needs root, as CI runs), so other work on a busy machine does not starve it.
renice -n 0 -g "$clangPid" >/dev/null 2>&1 || true
status=0
wait "$clangPid" || status=$?
cat "$clangLog"
checked=$(date +%s)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# CTest also writes its results as JUnit, with the whole output of passed tests as well (it keeps only
# their first kilobyte by default), for the list of skipped tests below.
junit=$PWD/build-test/Testing/Temporary/LastTest.junit.xml
rm -f "$junit"
ctest --test-dir build-test --output-on-failure -j "$jobs" --output-junit "$junit" \
      --test-output-size-passed 100000000 || status=$?
tested=$(date +%s)
echo "test.sh: build $((built - start)) s, clang check $((checked - built)) s more, tests $((tested - checked)) s on $jobs cores"
# The tests the sanitizers keep from running (an address-space limit, a few descriptors, a refused
# allocation, a memory figure), in a build that can run them.
unset ASAN_OPTIONS UBSAN_OPTIONS
releaseJunit=$PWD/build-release/Testing/Temporary/LastTest.junit.xml
bash scripts/test-release.sh build-release "$jobs" "$releaseJunit" || status=$?
released=$(date +%s)
echo "test.sh: sanitized build $((built - start)) s, clang check $((checked - built)) s more," \
     "sanitized tests $((tested - checked)) s, optimised build and tests $((released - tested)) s;" \
     "$((released - start)) s in all on $jobs cores"
# A test program whose GoogleTest cases call GTEST_SKIP still passes in CTest's count, so "100% tests
# passed" does not mean every test ran: name each test and case no build ran, with its reason. One that
# no build ran but for this machine's reasons (no toolbox sources, no X server) fails the run.
skippedStatus=0
bash scripts/skipped-tests.sh "sanitized=$junit" "optimised=$releaseJunit" || skippedStatus=$?
# Last, where the end of a long log shows it: each failed GoogleTest case with its failure's lines.
echo "Sanitized build (build-test):"
bash scripts/failed-tests.sh "$junit" || true
echo "Optimised build (build-release):"
bash scripts/failed-tests.sh "$releaseJunit" || true
if [ "$status" -eq 0 ]; then
    status=$skippedStatus
fi
exit "$status"
