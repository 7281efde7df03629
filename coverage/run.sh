#!/usr/bin/env bash
# Line and branch coverage of src/ by all the tests, unit and end-to-end (gcc --coverage, lcov).
#
#     bash coverage/run.sh
#
# Builds the preset coverage in build-coverage/, runs every test, writes the HTML report to
# build-coverage/coverage/index.html and prints a summary per file and every branch of src/ that
# no test took. There is no threshold: the report is for reading.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=build-coverage
lcov_options=(--quiet --rc lcov_branch_coverage=1 --rc geninfo_no_exception_branch=1)

cmake --preset coverage >/dev/null
cmake --build --preset coverage
lcov "${lcov_options[@]}" --zerocounters --directory "$build"
# A failing test still leaves its coverage behind; the report is made either way.
# Some end-to-end runs are made as an unprivileged user: the count files they add to must exist
# and be writable by anyone.
"$build/quesk" '()' '()' </dev/null >/dev/null
find "$build" -name '*.gcda' -exec chmod a+rw {} +
tests_status=0
ctest --test-dir "$build" --output-on-failure -j 4 >"$build/ctest.log" 2>&1 || tests_status=$?
tail -n 3 "$build/ctest.log"

# geninfo's own warnings (lcov 1.16 under newer Perl) go to a log; it is shown when it fails.
lcov "${lcov_options[@]}" --capture --directory "$build" --output-file "$build/all.info" \
    2>"$build/capture.log" || {
    cat "$build/capture.log" >&2
    exit 1
}
lcov "${lcov_options[@]}" --extract "$build/all.info" "$PWD/src/*" --output-file "$build/src.info"
lcov "${lcov_options[@]}" --remove "$build/src.info" '*_test.cpp' --output-file "$build/coverage.info"
rm -rf "$build/coverage"
genhtml --quiet --branch-coverage --demangle-cpp --legend --title "QUESK src/" \
    --output-directory "$build/coverage" "$build/coverage.info"

lcov "${lcov_options[@]}" --list "$build/coverage.info"
lcov --rc lcov_branch_coverage=1 --summary "$build/coverage.info" 2>&1 | grep -E 'lines|functions|branches'

# Branches never taken, as FILE:LINE (block, branch); '-' means the line itself never ran.
echo "Branches not taken:"
awk -F'[:,]' '
    /^SF:/ { file = substr($0, 4); sub(".*/src/", "src/", file) }
    /^BRDA:/ && ($5 == "-" || $5 == "0") { printf "  %s:%s (block %s, branch %s, taken %s)\n", file, $2, $3, $4, $5; missed++ }
    END { if (!missed) print "  none" }
' "$build/coverage.info"
echo "HTML report: $build/coverage/index.html"
exit "$tests_status"
