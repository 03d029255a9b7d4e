#!/bin/sh
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The Keldra Project Team
# scripts/run-tests, make test's driver, in a copy of its folder whose parts are
# stand-ins (cmake, ctest, the package scripts) that pass or fail on request.
# Checked: one line per part that passes and none per test; a failing part's
# log after every other part's line, so the cause is last; a failed build runs
# no tests.
set -eu
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/keldra-run-tests.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
failures=0

mkdir -p "$work/tree/scripts" "$work/bin"
cp "$source_dir/scripts/run-tests" "$work/tree/scripts/"
# cmake: configures (makes the folder) or builds; FAIL=build fails the build.
cat >"$work/bin/cmake" <<'EOF'
#!/bin/sh
case " $* " in
  *" --build "*) echo "compiling"; [ "$FAIL" != build ] || { echo "error: it does not compile"; exit 1; } ;;
  *) while [ $# -gt 0 ]; do [ "$1" != -B ] || mkdir -p "$2"; shift; done ;;
esac
EOF
# ctest: two tests, slower than the package check; FAIL=ctest fails the second.
cat >"$work/bin/ctest" <<'EOF'
#!/bin/sh
echo "ctest ran" >>"$CALLS"
sleep 2
echo "    Start 1: Good.Test"
echo "1/2 Test #1: Good.Test ........   Passed    0.01 sec"
echo "    Start 2: Other.Test"
if [ "$FAIL" = ctest ]; then
  echo "2/2 Test #2: Other.Test .......***Failed    0.02 sec"
  echo "other_test.cpp:12: Failure: the cause"
  echo "The following tests FAILED:"
  echo "	2 - Other.Test (Failed)"
  exit 8
fi
echo "2/2 Test #2: Other.Test .......   Passed    0.02 sec"
echo "100% tests passed, 0 tests failed out of 2"
EOF
cat >"$work/tree/scripts/build-package" <<'EOF'
#!/bin/sh
mkdir -p "$1" && : >"$1/keldra_1.0_amd64.deb"
EOF
# The package check ends at once, before ctest; FAIL=package fails it.
cat >"$work/tree/scripts/check-package" <<'EOF'
#!/bin/sh
[ -f "$KELDRA_PACKAGE" ] || { echo "check-package: FAILED: no package given"; exit 1; }
[ "$FAIL" != package ] || { echo "check-package: FAILED: lintian finds errors"; exit 1; }
echo "check-package: the package is good"
EOF
printf '#!/bin/sh\necho "check-interrupts: nothing left behind"\n' >"$work/tree/scripts/check-interrupts"
chmod +x "$work/bin/"* "$work/tree/scripts/"*

# run_case NAME FAIL: runs the driver; status and output left in $work/NAME.*.
run_case() {
  status=0
  CALLS="$work/$1.calls" FAIL=$2 TEST_BUILD="$work/$1-build" TEST_JOBS=2 PATH="$work/bin:$PATH" \
    "$work/tree/scripts/run-tests" >"$work/$1.output" 2>&1 </dev/null || status=$?
  echo "$status" >"$work/$1.status"
}
expect() {
  name=$1 what=$2
  shift 2
  if ! "$@"; then
    echo "FAILED: $name: $what" >&2
    sed 's/^/  output: /' "$work/$name.output" >&2
    failures=$((failures + 1))
  fi
}
status_is() { [ "$(cat "$work/$1.status")" = "$2" ]; }
says() { grep -q -- "$2" "$work/$1.output"; }
never_says() { ! grep -q -- "$2" "$work/$1.output"; }
# The line matching $2 comes after every line matching $3.
after() {
  first=$(grep -n -- "$2" "$work/$1.output" | head -n 1 | cut -d: -f1)
  last=$(grep -n -- "$3" "$work/$1.output" | tail -n 1 | cut -d: -f1)
  [ -n "$first" ] && [ -n "$last" ] && [ "$first" -gt "$last" ]
}
last_line_says() { tail -n 1 "$work/$1.output" | grep -q -- "$2"; }

run_case pass none
expect pass "status 0" status_is pass 0
expect pass "a line for each part" says pass "package: check-package: the package is good"
expect pass "ctest's summary" says pass "ctest: 100% tests passed"
expect pass "no line per test" never_says pass "Passed"
expect pass "the end" last_line_says pass "everything passed"

run_case package package
expect package "status 1" status_is package 1
expect package "ctest's line still comes" says package "ctest: 100% tests passed"
expect package "the cause after ctest's line" after package "lintian finds errors" "ctest: 100%"
expect package "the cause next to last" sh -c "tail -n 2 '$work/package.output' | head -n 1 | grep -q 'lintian finds errors'"

run_case ctest ctest
expect ctest "status 1" status_is ctest 1
expect ctest "the failing test's output" says ctest "Failure: the cause"
expect ctest "no passed tests" never_says ctest "Good.Test"
expect ctest "the list of failures after the other parts" after ctest "The following tests FAILED" "package: check-package"
expect ctest "the end" last_line_says ctest "FAILED, see above"

run_case build build
expect build "status 1" status_is build 1
expect build "the compiler's message" says build "error: it does not compile"
expect build "no tests run" test ! -e "$work/build.calls"

[ "$failures" -eq 0 ] || { echo "run-tests: $failures check(s) failed" >&2; exit 1; }
echo "run-tests: every case passed"
