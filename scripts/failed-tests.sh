#!/usr/bin/env bash
# Names every GoogleTest case that failed in a ctest run, with the lines of its failures, read from the
# JUnit file the run wrote (ctest --output-junit FILE). A whole-program shard prints thousands of log
# lines around one failed assertion; this list, printed last, is where a reader of a long CI log finds
# which case failed and why. A test program that ended with no failed case (a crash, a sanitizer's
# report, a time-out) is named with the case that was running and its last lines of output. Prints one
# line when nothing failed; always exits 0.
# Usage: scripts/failed-tests.sh JUNIT_FILE
set -euo pipefail

junit=${1:?usage: failed-tests.sh JUNIT_FILE}
if [ ! -f "$junit" ]; then
    echo "failed-tests.sh: no $junit, so the failed tests cannot be listed" >&2
    exit 0
fi

program='
function emit(text) { lines[++count] = (length(text) > 400 ? substr(text, 1, 400) "..." : text) }
# The last lines of a program whose end names no failed case.
function keep(text) { if (text != "") tail[tailed++ % kTail] = text }

BEGIN { kTail = 15; kPerFailure = 12 }

/^[ \t]*<testcase / {
    test = attr($0, "name"); failed = (attr($0, "status") == "fail")
    ccase = ""; reason = ""; collected = 0; collecting = 0; named = 0; tailed = 0
    next
}
/<system-out>/ { sub(/^.*<system-out>/, ""); inout = 1 }
inout {
    if (sub(/<\/system-out>.*$/, ""))
        inout = 0
    if (!failed)
        next
    line = unescape($0)
    keep(line)
    # GoogleTest prints "[ RUN      ] Case", then for each failed check "file:line: Failure" and its
    # message, then "[  FAILED  ] Case (n ms)"; log lines of the program may come between.
    if (substr(line, 1, 13) == "[ RUN      ] ") {
        ccase = substr(line, 14); reason = ""; collected = 0; collecting = 0
    } else if (line ~ /:[0-9]+: Failure$/) {
        collecting = 1; collected = 0
        reason = reason "      " line "\n"
    } else if (substr(line, 1, 13) == "[  FAILED  ] ") {
        name = substr(line, 14)
        if (sub(/ \([0-9]+ ms\)$/, "", name)) {
            emit("  " test ": " name)
            n = split(reason, parts, "\n")
            for (i = 1; i < n; i++)
                emit(parts[i])
            named++
        }
        ccase = ""; reason = ""; collecting = 0
    } else if (substr(line, 1, 1) == "[" || line ~ /^[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9]+ \| /) {
        collecting = 0
    } else if (collecting && collected < kPerFailure) {
        reason = reason "        " line "\n"
        collected++
    }
    next
}
/<\/testcase>/ {
    if (failed && named == 0) {
        emit("  " test ": no failed case named" (ccase != "" ? " (" ccase " was running)" : "") \
             "; its last lines:")
        first = tailed > kTail ? tailed - kTail : 0
        for (i = first; i < tailed; i++)
            emit("      " tail[i % kTail])
    }
    if (failed)
        programs++
    failed = 0
}
END {
    if (programs == 0) {
        print "No test failed."
        exit
    }
    print programs " test program" (programs == 1 ? "" : "s") " failed:"
    for (i = 1; i <= count; i++)
        print lines[i]
}
'
# The functions every reader of the file shares, then this report's own program.
awk -f "$(dirname "$0")/junit.awk" -f <(printf '%s\n' "$program") "$junit" || echo "failed-tests.sh: could not read $junit" >&2
