#!/usr/bin/env bash
# Checks that clang++ accepts every source of the library (src/) and of the fuzz targets, which
# scripts/fuzz.sh builds with clang while the normal build uses gcc: a syntax-only pass, in parallel,
# over the compile commands of a configured build folder (its compile_commands.json), with the
# same flags except that warnings stay warnings (clang's set differs from gcc's, which the build
# holds to). Ends with status 1 and clang's messages when a source is refused.
#
#   scripts/clang-check.sh BUILD_DIR [JOBS] [PATTERN]
#
# PATTERN (an extended regular expression on the source's path below the repository, default
# "(src|fuzz)/") widens the pass, e.g. "(src|fuzz|tests|bench)/" for every source.
set -euo pipefail
build=${1:?usage: scripts/clang-check.sh BUILD_DIR [JOBS] [PATTERN]}
jobs=${2:-$(nproc)}
pattern=${3:-(src|fuzz)/}
root=$(cd "$(dirname "$0")/.." && pwd)
db="$build/compile_commands.json"
if [ ! -f "$db" ]; then
  echo "clang-check: $db not found (configure the build folder first)" >&2
  exit 2
fi
if ! command -v clang++ >/dev/null; then
  echo "clang-check: clang++ not found (scripts/install-deps.sh)" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One command a line as CMake writes it; JSON escapes undone for the quotes and backslashes.
sed -n 's/^ *"command": "\(.*\)",\{0,1\}$/\1/p' "$db" | sed 's/\\"/"/g; s/\\\\/\\/g' |
  grep -E -- " -c $root/$pattern" | grep -v -- "cmake_pch\.hxx\.cxx$" >"$work/commands" || true
count=$(wc -l <"$work/commands")
if [ "$count" -eq 0 ]; then
  echo "clang-check: no sources matching $pattern in $db" >&2
  exit 2
fi

check_one() {
  local n=$1 line
  line=$(sed -n "${n}p" "$work/commands")
  eval "set -- $line"
  shift
  local args=() file=""
  while [ $# -gt 0 ]; do
    case $1 in
      -o) shift 2 ;;
      -c) file=$2; shift 2 ;;
      # The precompiled header is gcc's: clang would read the .gch beside it and refuse it. The test
      # sources compile without it too (TALV_PCH=OFF).
      -include) if [[ $2 == */cmake_pch.hxx ]]; then shift 2; else args+=("$1" "$2"); shift 2; fi ;;
      -Winvalid-pch) shift ;;
      *) args+=("$1"); shift ;;
    esac
  done
  if ! clang++ "${args[@]}" -fsyntax-only -Wno-error -Wno-unknown-warning-option "$file" >"$work/$n.log" 2>&1; then
    echo "clang-check: clang++ refuses ${file#"$root"/}" >&2
    cat "$work/$n.log" >&2
    return 1
  fi
}
export -f check_one
export work root
start=$(date +%s)
status=0
(cd "$build" && seq 1 "$count" | xargs -P "$jobs" -I{} bash -c 'check_one {}') || status=1
echo "clang-check: $count sources in $(($(date +%s) - start)) s on $jobs jobs: $([ $status -eq 0 ] && echo accepted || echo REFUSED)"
exit "$status"
