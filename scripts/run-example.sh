#!/usr/bin/env bash
# Installs the dependencies, builds an optimised TALVORIN and runs it:
#
#   bash scripts/run-example.sh                         the main example, examples/imaging-sas.cfg
#   bash scripts/run-example.sh examples/<name>.cfg     another example
#   bash scripts/run-example.sh examples                every example, one after the other
#   bash scripts/run-example.sh [--quickviz] my.cfg     your own configuration (or folder), where it is
#
# An example runs on a copy in build/examples/, so its results, log and archive copy land there and
# nothing is written into examples/. A run replaces the results of an earlier run of the same
# example and keeps every other file in build/examples/. Relative names are taken from the folder
# the script is called from. The script ends by listing the files the run wrote.
set -euo pipefail
caller=$(pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

# A configuration that does not exist is said at once, before anything is installed or built; the
# program would end the same way (exit code 2), writing no log.
for arg in "$@"; do
    case "$arg" in -*) continue ;; esac
    if [ ! -e "$(cd "$caller" && realpath -m -- "$arg")" ]; then
        echo "run-example.sh - $arg does not exist: no configuration file or folder of that name (a relative" >&2
        echo "name is taken from the folder the script is called from); nothing was built or run" >&2
        exit 2
    fi
done

bash scripts/install-deps.sh
# A build folder made earlier with another generator is configured afresh for Ninja.
if [ -f build/CMakeCache.txt ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' build/CMakeCache.txt; then
    rm -rf build/CMakeCache.txt build/CMakeFiles
fi
# Configured once: a build folder that already holds these settings is only built (the build itself
# configures again when a CMake file changed).
settings=(CMAKE_BUILD_TYPE:STRING=Release TALV_BUILD_TESTS:BOOL=OFF TALV_BUILD_BENCH:BOOL=OFF)
configured=false
if [ -f build/CMakeCache.txt ] && [ -f build/build.ninja ]; then
    configured=true
    for setting in "${settings[@]}"; do
        grep -qx -- "$setting" build/CMakeCache.txt || configured=false
    done
fi
if ! $configured; then
    cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=Release -DTALV_BUILD_TESTS=OFF -DTALV_BUILD_BENCH=OFF
fi
cmake --build build --target talvorin

results="$repo/build/examples"
if [ $# -eq 0 ]; then
    set -- "$repo/examples/imaging-sas.cfg"
fi

# The arguments as the program gets them, and the folders the runs write into.
args=()
folders=()
for arg in "$@"; do
    case "$arg" in
    -*)
        args+=("$arg")
        continue
        ;;
    esac
    path=$(cd "$caller" && realpath -m -- "$arg")
    if [ "$path" = "$repo/examples" ]; then
        mkdir -p "$results"
        cp "$repo"/examples/*.cfg "$results"/
        args+=("$results")
        folders+=("$results")
    elif [ "$(dirname "$path")" = "$repo/examples" ] && [ -f "$path" ]; then
        mkdir -p "$results"
        cp "$path" "$results"/
        args+=("$results/$(basename "$path")")
        folders+=("$results")
    else
        args+=("$path")
        if [ -d "$path" ]; then folders+=("$path"); else folders+=("$(dirname "$path")"); fi
    fi
done

stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT
# Files are compared with the stamp's time: make sure the run starts after it.
sleep 0.01
status=0
"$repo/build/src/app/talvorin" "${args[@]}" || status=$?

echo
echo "------------------------------------------------------------------------------------------"
if [ "$status" -ne 0 ]; then
    # The console holds the reason whenever no log was written (an option not known, a configuration
    # that does not load); a configuration that loaded keeps it in its log as well. -s keeps the log
    # lines off the console.
    silent=false
    for arg in "$@"; do
        case "$arg" in -s | --silent) silent=true ;; esac
    done
    echo "The run ended with exit code $status."
    if $silent; then
        echo "-s kept the log lines off the console: the reason is in the failed configuration's log (the"
        echo "file its log.file names, TALVLogFile.txt in its folder when it names none); a configuration"
        echo "that did not load has no log, and the same run without -s shows why."
    else
        echo "The reason is the program's last message above; a configuration that loaded keeps it in its"
        echo "log as well: the file its log.file names (TALVLogFile.txt in its folder when it names none)."
    fi
fi
unique=()
if [ "${#folders[@]}" -gt 0 ]; then
    mapfile -t unique < <(printf '%s\n' "${folders[@]}" | sort -u)
fi
for folder in "${unique[@]}"; do
    shown=$folder
    case "$folder" in "$repo"/*) shown=${folder#"$repo"/} ;; esac
    mapfile -t written < <(find "$folder" -maxdepth 1 -type f -newer "$stamp" -printf '%f\n' | sort)
    if [ "${#written[@]}" -eq 0 ]; then
        echo "The run wrote no file in $shown/."
    else
        echo "The run wrote these files in $shown/:"
        printf '    %s\n' "${written[@]}"
    fi
done
if [ "$status" -eq 0 ]; then
    echo "README.md, \"Reading the results\", shows the layout and units of each output file."
fi
if [ "$#" -eq 1 ] && [ "$1" = "$repo/examples/imaging-sas.cfg" ]; then
    echo "The other examples run with: bash scripts/run-example.sh examples/<name>.cfg"
fi
echo "------------------------------------------------------------------------------------------"
exit "$status"
