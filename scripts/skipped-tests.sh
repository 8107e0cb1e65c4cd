#!/usr/bin/env bash
# Names every test that was skipped in the ctest runs of one CI run, with its reason, read from the JUnit
# files the runs wrote (ctest --output-junit FILE): the tests CTest did not run (skipped, disabled, not
# found), with CTest's reason and the test's last line of output, and each GoogleTest case that called
# GTEST_SKIP, with its message. A test program whose cases skip still exits 0 and CTest counts it as
# passed, so this list is the only place those cases show. Given several files (the builds of one CI
# run), a test or case skipped in one build but run in another (passed or failed there) is not named: the
# list names what no build ran, and a line counts those another build ran. A case is known by its test
# program (the CTest name without its shard, "app" for "app.2") and its name. Prints one line when nothing
# was skipped.
#
# A case this machine cannot run (a program, a device, a facility or a privilege it lacks) says so by
# starting its message with "this machine: " (tests/support/MachineSkip.h). Any other skip no build ran
# is a test that never runs: the list then ends naming how many, and the script exits 1. It exits 0
# otherwise, and 2 when no file can be read.
# Usage: scripts/skipped-tests.sh [NAME=]JUNIT_FILE...   (NAME: the build as the count names it)
set -euo pipefail

if [ "$#" -eq 0 ]; then
    echo "usage: skipped-tests.sh [NAME=]JUNIT_FILE..." >&2
    exit 2
fi
args=()
for given in "$@"; do
    name=
    file=$given
    if [[ $given == *=* ]]; then
        name=${given%%=*}
        file=${given#*=}
    fi
    if [ ! -f "$file" ]; then
        echo "skipped-tests.sh: no $file, so the tests it skipped cannot be listed" >&2
        continue
    fi
    # awk takes "build=NAME" between its files as an assignment made before the next file is read.
    args+=("build=${name:-$file}" "$file")
done
if [ "${#args[@]}" -eq 0 ]; then
    exit 2
fi

program='
# A skip is known by its key: "test" SUBSEP "" for a CTest test, "program" SUBSEP "case" for a case.
# It is kept with its text in the order first met; a key some build ran is left out at the end.
function skip(key, where, why) {
    if (key in skipText)
        return
    skipText[key] = where ": " why; skipWhy[key] = why; order[++skips] = key
}
function note(text) { notes[++noted] = "  " text }
function program_of(name) { sub(/\.([0-9]+|own)$/, "", name); return name }
# A case line of GoogleTest, "[  TAG ] Case (n ms)", gives the case without its time.
function case_of(line) { line = substr(line, 14); sub(/ \([0-9]+ ms\)$/, "", line); return line }

FNR == 1 { builds++ }

# One <testcase> per CTest test. A test CTest did not run holds <skipped message=...> (or the status
# "disabled"); its own reason, if it printed one, is the last line of its output, so the record waits
# for </testcase>.
/^[ \t]*<testcase / {
    test = attr($0, "name"); prog = program_of(test)
    skipped = ""; last = ""; ccase = ""; reason = ""; collecting = 0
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
    # end it lists the skipped cases again, without times. A case that ran ends "[       OK ]" or
    # "[  FAILED  ]" with its time.
    if (substr(line, 1, 13) == "[ RUN      ] ") {
        ccase = substr(line, 14); reason = ""; collecting = 0
    } else if (ccase != "" && line ~ /:[0-9]+: Skipped$/) {
        collecting = 1
    } else if (substr(line, 1, 13) == "[  SKIPPED ] ") {
        name = case_of(line)
        if (name !~ /^[0-9]+ tests?, listed below:$/) {
            if (name == ccase)
                skip(prog SUBSEP name, test ": " name, reason != "" ? reason : "no reason given")
            else
                skip(prog SUBSEP name, test ": " name, "its message is not in the output")
        }
        ccase = ""; reason = ""; collecting = 0
    } else if (line ~ /^\[( +OK|  FAILED ) +\] .* \([0-9]+ ms\)$/) {
        ran[prog, case_of(line)] = build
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
        skip(test SUBSEP "", test, last != "" ? last : skipped)
    else if (skipped != "")
        skip(test SUBSEP "", test, skipped " (its output ends: " last ")")
    else
        ran[test, ""] = build
    skipped = ""
}
END {
    for (i = 1; i <= skips; i++) {
        key = order[i]
        if (key in ran) {
            elsewhere[ran[key]]++
            continue
        }
        if (index(skipWhy[key], machine) == 1)
            lines[++count] = "  " skipText[key]
        else {
            lines[++count] = "  NEVER RUN: " skipText[key]
            unrun++
        }
    }
    if (count == 0)
        print "No test skipped" (builds > 1 ? " in every build." : ".")
    else
        print count " skipped" (builds > 1 ? " in every build" : "") \
            " (CTest counts a test program whose GoogleTest cases skip as passed):"
    for (i = 1; i <= count; i++)
        print lines[i]
    for (i = 1; i <= noted; i++)
        print notes[i]
    for (name in elsewhere)
        print "  (" elsewhere[name] " skipped in another build ran in " name ")"
    if (unrun > 0) {
        print unrun " never run" (builds > 1 ? " in any build" : "") " for a reason other than this" \
            " machine\047s (a message not starting \"" machine "\"): each must run in some build"
        exit 1
    }
}
'
# The functions every reader of the file shares, then this report's own program; its status is the
# script's (1: a case never run), beyond that the files could not be read.
status=0
awk -v machine="this machine: " -f "$(dirname "$0")/junit.awk" -f <(printf '%s\n' "$program") "${args[@]}" ||
    status=$?
if [ "$status" -gt 1 ]; then
    echo "skipped-tests.sh: could not read the JUnit files" >&2
fi
exit "$status"
