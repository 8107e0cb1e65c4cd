#!/usr/bin/env bash
# The list of failed cases that ends a CI log: from a JUnit file as CTest writes it, each failed
# GoogleTest case with its failures' lines (XML escapes undone, the program's log lines left out), and a
# program that ended with no failed case (here a crash) with the case that was running and its last lines.
# Usage: failed_tests_check.sh path/to/failed-tests.sh
set -euo pipefail
script=${1:?usage: failed_tests_check.sh FAILED_TESTS_SCRIPT}
source "$(dirname "$0")/report_check.sh"

cat > "$work/failed.xml" <<'XML'
<testsuite name="(empty)" tests="3" failures="2">
	<testcase name="app.3" classname="app.3" time="1" status="fail">
		<failure message=""/>
		<system-out>[ RUN      ] W.Passes
[       OK ] W.Passes (3 ms)
[ RUN      ] W.Fails
03:14:35.120 | Error! a log line before
/src/x_test.cpp:12: Failure
Expected equality of these values:
  a &lt;b&gt; &amp; &quot;c&quot;
    Which is: 3
03:14:35.121 | Error! a log line after
[  FAILED  ] W.Fails (5 ms)
[ RUN      ] W.Other
[       OK ] W.Other (1 ms)
[  FAILED  ] 1 test, listed below:
[  FAILED  ] W.Fails
</system-out>
	</testcase>
	<testcase name="core" classname="core" time="1" status="run">
		<system-out>[ RUN      ] A.B
[       OK ] A.B (1 ms)
</system-out>
	</testcase>
	<testcase name="viewer" classname="viewer" time="1" status="fail">
		<failure message=""/>
		<system-out>[ RUN      ] C.D
==1234==ERROR: AddressSanitizer: heap-use-after-free
</system-out>
	</testcase>
</testsuite>
XML

check "No test failed." "$work/none.xml"
check '2 test programs failed:
  app.3: W.Fails
      /src/x_test.cpp:12: Failure
        Expected equality of these values:
          a <b> & "c"
            Which is: 3
  viewer: no failed case named (C.D was running); its last lines:
      [ RUN      ] C.D
      ==1234==ERROR: AddressSanitizer: heap-use-after-free' "$work/failed.xml"
exit "$status"
