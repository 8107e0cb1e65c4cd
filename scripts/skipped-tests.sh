#!/usr/bin/env bash
# Names every test that was skipped in a ctest run, with its reason, read from the JUnit file the run
# wrote (ctest --output-junit FILE): the tests CTest did not run (skipped, disabled, not found), with
# CTest's reason and the test's last line of output, and each GoogleTest case that called GTEST_SKIP,
# with its message. A test program whose cases skip still exits 0 and CTest counts it as passed, so
# this list is the only place those cases show. Prints one line when nothing was skipped; always exits 0.
# Usage: scripts/skipped-tests.sh JUNIT_FILE
set -euo pipefail

junit=${1:?usage: skipped-tests.sh JUNIT_FILE}
if [ ! -f "$junit" ]; then
    echo "skipped-tests.sh: no $junit, so the skipped tests cannot be listed" >&2
    exit 0
fi

program='
# A skipped test or case counts; a note about the output does not.
function report(text) { lines[++count] = "  " text; skips++ }
function note(text) { lines[++count] = "  " text }

# One <testcase> per CTest test. A test CTest did not run holds <skipped message=...> (or the status
# "disabled"); its own reason, if it printed one, is the last line of its output, so the report waits
# for </testcase>.
/^[ \t]*<testcase / {
    test = attr($0, "name"); skipped = ""; last = ""; ccase = ""; reason = ""; collecting = 0
    if (attr($0, "status") == "disabled")
        skipped = "Disabled"
    next
}
/^[ \t]*<skipped / { skipped = attr($0, "message"); if (skipped == "") skipped = "skipped"; next }
/<system-out>/ { sub(/^.*<system-out>/, ""); inout = 1 }
inout {
    if (sub(/<\/system-out>.*$/, ""))
        inout = 0
    line = unescape($0)
    # GoogleTest prints "[ RUN      ] Case", then for a skip "file:line: Skipped" and the message
    # (possibly several lines, empty when none was given), then "[  SKIPPED ] Case (n ms)"; at the
    # end it lists the skipped cases again, without times.
    if (substr(line, 1, 13) == "[ RUN      ] ") {
        ccase = substr(line, 14); reason = ""; collecting = 0
    } else if (ccase != "" && line ~ /:[0-9]+: Skipped$/) {
        collecting = 1
    } else if (substr(line, 1, 13) == "[  SKIPPED ] ") {
        name = substr(line, 14)
        sub(/ \([0-9]+ ms\)$/, "", name)
        if (name !~ /^[0-9]+ tests?, listed below:$/ && !((test SUBSEP name) in seen)) {
            seen[test, name] = 1
            if (name == ccase)
                report(test ": " name ": " (reason != "" ? reason : "no reason given"))
            else
                report(test ": " name ": its message is not in the output")
        }
        ccase = ""; reason = ""; collecting = 0
    } else if (line ~ /^\[This part of the test output was removed/) {
        note(test ": its output was cut short by CTest; skipped cases past the cut are not listed")
    } else if (collecting && line != "") {
        reason = reason (reason != "" ? " " : "") line
    }
    if (line != "")
        last = line
    next
}
/<\/testcase>/ {
    if (skipped != "" && (last == "" || index(last, skipped) == 1))
        report(test ": " (last != "" ? last : skipped))
    else if (skipped != "")
        report(test ": " skipped " (its output ends: " last ")")
    skipped = ""
}
END {
    if (skips == 0)
        print "No test skipped."
    else
        print skips " skipped (CTest counts a test program whose GoogleTest cases skip as passed):"
    for (i = 1; i <= count; i++)
        print lines[i]
}
'
# The functions every reader of the file shares, then this report's own program.
awk -f "$(dirname "$0")/junit.awk" -f <(printf '%s\n' "$program") "$junit" || echo "skipped-tests.sh: could not read $junit" >&2
