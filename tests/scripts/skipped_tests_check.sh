#!/usr/bin/env bash
# The list of skipped tests that closes a CI log: from the JUnit files CTest writes, each GoogleTest case
# that called GTEST_SKIP with its message and each test CTest did not run, named once; given the files of
# two builds, a case or test skipped in one and run (passed or failed) in the other is not named, and a
# line counts those the other build ran. A skip no build ran whose message does not say it is this
# machine's ("this machine: ") is marked as never run, and the list then exits 1.
# Usage: skipped_tests_check.sh path/to/skipped-tests.sh
set -euo pipefail
script=${1:?usage: skipped_tests_check.sh SKIPPED_TESTS_SCRIPT}
source "$(dirname "$0")/report_check.sh"

# The sanitized build: two cases of app.1 skip, the viewer's case skips and a test CTest did not run.
cat > "$work/sanitized.xml" <<'XML'
<testsuite name="(empty)" tests="4" failures="0">
	<testcase name="app.1" classname="app.1" time="1" status="run">
		<system-out>[ RUN      ] Limits.AddressSpace
/src/address_space_run_test.cpp:104: Skipped
a sanitizer &quot;cannot&quot; start there
[  SKIPPED ] Limits.AddressSpace (0 ms)
[ RUN      ] Limits.Descriptors
/src/descriptor_shortage_test.cpp:57: Skipped
a sanitizer build cannot run with 4 descriptors
[  SKIPPED ] Limits.Descriptors (0 ms)
[ RUN      ] Limits.Files
[       OK ] Limits.Files (2 ms)
[  SKIPPED ] 2 tests, listed below:
[  SKIPPED ] Limits.AddressSpace
[  SKIPPED ] Limits.Descriptors
</system-out>
	</testcase>
	<testcase name="viewer" classname="viewer" time="1" status="run">
		<system-out>[ RUN      ] Gl.Window
/src/viewer_gl_test.cpp:49: Skipped
this machine: No X server could start (Xvfb)
[  SKIPPED ] Gl.Window (0 ms)
</system-out>
	</testcase>
	<testcase name="Install.Check" classname="Install.Check" time="0" status="notrun">
		<skipped message="Disabled"/>
		<system-out>Disabled</system-out>
	</testcase>
	<testcase name="core" classname="core" time="1" status="run">
		<system-out>[ RUN      ] A.B
[       OK ] A.B (1 ms)
</system-out>
	</testcase>
</testsuite>
XML
# The optimised build runs app alone, in other shards: one of the two skipped cases passes there, the
# other fails (it ran), and the viewer and the install are not in it.
cat > "$work/optimised.xml" <<'XML'
<testsuite name="(empty)" tests="2" failures="1">
	<testcase name="app.0" classname="app.0" time="1" status="run">
		<system-out>[ RUN      ] Limits.AddressSpace
[       OK ] Limits.AddressSpace (40 ms)
</system-out>
	</testcase>
	<testcase name="app.3" classname="app.3" time="1" status="fail">
		<failure message=""/>
		<system-out>[ RUN      ] Limits.Descriptors
/src/descriptor_shortage_test.cpp:80: Failure
[  FAILED  ] Limits.Descriptors (7 ms)
</system-out>
	</testcase>
</testsuite>
XML

# Only this machine's reasons left: listed, and the run passes.
sed '/<testcase name="Install.Check"/,/<\/testcase>/d' "$work/sanitized.xml" > "$work/machine.xml"

check "No test skipped." "$work/none.xml"
expected_status=1
check '4 skipped (CTest counts a test program whose GoogleTest cases skip as passed):
  NEVER RUN: app.1: Limits.AddressSpace: a sanitizer "cannot" start there
  NEVER RUN: app.1: Limits.Descriptors: a sanitizer build cannot run with 4 descriptors
  viewer: Gl.Window: this machine: No X server could start (Xvfb)
  NEVER RUN: Install.Check: Disabled
3 never run for a reason other than this machine'"'"'s (a message not starting "this machine: "): each must run in some build' "$work/sanitized.xml"
check '2 skipped in every build (CTest counts a test program whose GoogleTest cases skip as passed):
  viewer: Gl.Window: this machine: No X server could start (Xvfb)
  NEVER RUN: Install.Check: Disabled
  (2 skipped in another build ran in release)
1 never run in any build for a reason other than this machine'"'"'s (a message not starting "this machine: "): each must run in some build' "sanitized=$work/sanitized.xml" "release=$work/optimised.xml"
expected_status=0
check '1 skipped in every build (CTest counts a test program whose GoogleTest cases skip as passed):
  viewer: Gl.Window: this machine: No X server could start (Xvfb)
  (2 skipped in another build ran in release)' "sanitized=$work/machine.xml" "release=$work/optimised.xml"
check "No test skipped in every build." "$work/none.xml" "$work/none.xml"
exit "$status"
