#!/usr/bin/env bash
# Checks that clang++ accepts every source of the library (src/) and of the fuzz targets, which
# scripts/fuzz.sh builds with clang while the normal build uses gcc: a syntax-only pass, in parallel,
# over the compile commands of a configured build folder (its compile_commands.json), with the
# same flags (warnings are errors where the build makes them so). Ends with status 1 and clang's
# messages when a source is refused.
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
  grep -E -- " -c $root/$pattern" >"$work/commands" || true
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
      *) args+=("$1"); shift ;;
    esac
  done
  if ! clang++ "${args[@]}" -fsyntax-only -Wno-unknown-warning-option "$file" >"$work/$n.log" 2>&1; then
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
