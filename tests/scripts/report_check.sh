# Sourced by the checks of the CI reports read from CTest's JUnit files (failed_tests_check.sh,
# skipped_tests_check.sh), with `script` set to the report under test: a work folder removed at the end,
# $work/none.xml (one program whose one case passed), and `check EXPECTED ARG...`, which runs the report
# with the arguments and compares what it printed and its exit status (`expected_status`, 0 unless set)
# with those expected, setting `status` to 1 on a difference.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/none.xml" <<'XML'
<testsuite name="(empty)" tests="1" failures="0">
	<testcase name="core" classname="core" time="1" status="run">
		<system-out>[ RUN      ] A.B
[       OK ] A.B (1 ms)
</system-out>
	</testcase>
</testsuite>
XML

status=0
check() {
    local expected=$1
    shift
    local got code=0
    got=$(bash "$script" "$@") || code=$?
    if [ "$got" != "$expected" ] || [ "$code" -ne "${expected_status:-0}" ]; then
        printf '%s %s printed (exit %s):\n%s\nexpected (exit %s):\n%s\n' "$(basename "$script")" "$*" \
            "$code" "$got" "${expected_status:-0}" "$expected"
        status=1
    fi
}
