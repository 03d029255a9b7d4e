#!/bin/sh
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The Keldra Project Team
# scripts/run-tests, make test's driver, in a copy of its folder whose parts are
# stand-ins (cmake, ctest, the package scripts, the clang build) that pass,
# fail, skip or take their time on request. Checked: one line per part that
# passes and none per test; one line per skipped part with its reason, the
# tests ctest skipped named with theirs, and ctest's count with the skipped
# ones; a failing part's log after every other part's line, so the cause is
# last; a failed build runs no tests; the parts together never take more jobs
# than TEST_JOBS; a line at least every KELDRA_ALIVE_SECONDS off a terminal;
# and an interrupt ends every part, what they started in other process groups
# too, within 2 s, and removes the scratch folders.
set -eu
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# Every stand-in carries CALLS in its environment: what a case leaves running
# is found by it, and ended with the test.
scratch_name=run-tests stand_in_variable=CALLS
# shellcheck source=tests/scripts/stand_in_scratch.sh
. "$source_dir/tests/scripts/stand_in_scratch.sh"

mkdir -p "$work/tree/scripts" "$work/bin"
cp "$source_dir/scripts/run-tests" "$work/tree/scripts/"
# Each stand-in part logs "start NAME JOBS" and "end NAME JOBS" in $CALLS.jobs;
# SLOW=1 makes each take 30 s and leave a child in a session of its own, as
# ninja's jobs and the package build are.
cat >"$work/bin/part-stand-in" <<'EOF'
#!/bin/sh
echo "start $1 $TEST_JOBS" >>"$CALLS.jobs"
if [ "${SLOW:-}" = 1 ]; then
  setsid sleep 60 &
  sleep 30
else
  sleep "${2:-0.2}"
fi
echo "end $1 $TEST_JOBS" >>"$CALLS.jobs"
EOF
# cmake: configures (makes the folder, and the emulator skip file with
# EMULATORS=skip) or builds; FAIL=build fails the build.
cat >"$work/bin/cmake" <<'EOF'
#!/bin/sh
case " $* " in
  *" --build "*)
    echo "[1/2] compiling"
    part-stand-in build 1
    echo "[2/2] linking"
    [ "$FAIL" != build ] || { echo "error: it does not compile"; exit 1; } ;;
  *)
    while [ $# -gt 0 ]; do [ "$1" != -B ] || build=$2; shift; done
    mkdir -p "$build"
    [ "$EMULATORS" != skip ] || echo "xterm.js tests skipped: the npm registry could not be reached (ENOTFOUND)" >"$build/skipped-emulators.txt" ;;
esac
EOF
# ctest: three tests, one skipped, with their output in LastTest.log as ctest
# keeps it; FAIL=ctest fails the second.
cat >"$work/bin/ctest" <<'EOF'
#!/bin/sh
echo "ctest ran" >>"$CALLS"
while [ $# -gt 0 ]; do [ "$1" != --test-dir ] || build=$2; shift; done
part-stand-in ctest 1
mkdir -p "$build/Testing/Temporary"
cat >"$build/Testing/Temporary/LastTest.log" <<'LOG'
Start testing: Jan 01 00:00 UTC
----------------------------------------------------------
3/3 Testing: Linux.Case
3/3 Test: Linux.Case
Command: "/usr/bin/python3" "case.py"
Output:
----------------------------------------------------------
booting
skipped: no kernel image (the kernel package could not be fetched)
<end of output>
Test time =   0.01 sec
----------------------------------------------------------
Test Passed.
"Linux.Case" end time: Jan 01 00:00 UTC
----------------------------------------------------------
LOG
echo "    Start 1: Good.Test"
echo "1/3 Test #1: Good.Test ........   Passed    0.01 sec"
echo "    Start 2: Other.Test"
echo "3/3 Test #3: Linux.Case .......***Skipped   0.01 sec"
if [ "$FAIL" = ctest ]; then
  echo "2/3 Test #2: Other.Test .......***Failed    0.02 sec"
  echo "other_test.cpp:12: Failure: the cause"
  echo "67% tests passed, 1 tests failed out of 3"
  echo "The following tests did not run:"
  printf '\t  3 - Linux.Case (Skipped)\n'
  echo "The following tests FAILED:"
  printf '\t  2 - Other.Test (Failed)\n'
  exit 8
fi
echo "2/3 Test #2: Other.Test .......   Passed    0.02 sec"
echo "100% tests passed, 0 tests failed out of 3"
echo "The following tests did not run:"
printf '\t  3 - Linux.Case (Skipped)\n'
EOF
cat >"$work/tree/scripts/build-package" <<'EOF'
#!/bin/sh
part-stand-in package-build 1
[ "$FAIL" != package-build ] || { echo "build-package: dpkg-buildpackage failed"; exit 1; }
mkdir -p "$1" && : >"$1/keldra_1.0_amd64.deb"
EOF
# The package check ends at once, before ctest; FAIL=package fails it.
cat >"$work/tree/scripts/check-package" <<'EOF'
#!/bin/sh
[ -f "$KELDRA_PACKAGE" ] || { echo "check-package: FAILED: no package given"; exit 1; }
part-stand-in package 0.2
[ "$FAIL" != package ] || { echo "check-package: FAILED: lintian finds errors"; exit 1; }
echo "check-package: the package is good"
EOF
printf '#!/bin/sh\npart-stand-in interrupts 0.2\necho "check-interrupts: nothing left behind"\n' \
  >"$work/tree/scripts/check-interrupts"
# The clang build: CLANG=skip skips it, as a part without its compiler does.
cat >"$work/tree/scripts/check-clang" <<'EOF'
#!/bin/sh
if [ "$CLANG" = skip ]; then echo "check-clang: skipped: clang-16 is not installed"; exit 77; fi
part-stand-in clang 1
echo "100% tests passed, 0 tests failed out of 5"
EOF
chmod +x "$work/bin/"* "$work/tree/scripts/"*

# run_case NAME FAIL [VAR=VALUE...]: runs the driver; status and output left in
# $work/NAME.*.
run_case() {
  name=$1 fail=$2
  shift 2
  status=0
  mkdir -p "$work/$name-tmp"
  env CALLS="$work/$name.calls" FAIL="$fail" TEST_BUILD="$work/$name-build" TEST_JOBS=2 TMPDIR="$work/$name-tmp" \
    PATH="$work/bin:$PATH" "$@" "$work/tree/scripts/run-tests" >"$work/$name.output" 2>&1 </dev/null ||
    status=$?
  echo "$status" >"$work/$name.status"
}
status_is() { [ "$(cat "$work/$1.status")" = "$2" ]; }
says() { grep -q -- "$2" "$work/$1.output"; }
never_says() { ! grep -q -- "$2" "$work/$1.output"; }
says_once() { [ "$(grep -c -- "$2" "$work/$1.output")" = 1 ]; }
# The line matching $2 comes after every line matching $3.
after() {
  first=$(grep -n -- "$2" "$work/$1.output" | head -n 1 | cut -d: -f1)
  last=$(grep -n -- "$3" "$work/$1.output" | tail -n 1 | cut -d: -f1)
  [ -n "$first" ] && [ -n "$last" ] && [ "$first" -gt "$last" ]
}
last_line_says() { tail -n 1 "$work/$1.output" | grep -q -- "$2"; }
# At no moment did the running parts hold more than $2 jobs, and every part ran.
within_budget() {
  awk -v budget="$2" '$1 == "start" { held += $3; if (held > most) most = held } $1 == "end" { held -= $3 }
    END { if (most > budget) { print "the parts held " most " jobs at once" > "/dev/stderr"; exit 1 } }' \
    "$work/$1.calls.jobs" && [ "$(grep -c '^start' "$work/$1.calls.jobs")" = "${3:-6}" ]
}

run_case pass none
expect pass "status 0" status_is pass 0
expect pass "a line for each part" says pass "package: check-package: the package is good"
expect pass "ctest's count, the skipped test included" says pass "ctest: 3 tests: 2 passed, 1 skipped$"
expect pass "the skipped test named with its reason" \
  says pass "ctest: skipped Linux.Case: no kernel image (the kernel package could not be fetched)$"
expect pass "the clang build's count" says pass "clang: 5 tests: 5 passed$"
expect pass "no line per test" never_says pass "Passed"
expect pass "two jobs in all" within_budget pass 2
expect pass "the interrupts' two jobs at least" grep -q '^start interrupts 2$' "$work/pass.calls.jobs"
expect pass "the end" last_line_says pass "everything passed"
expect pass "the parts' scratch folders removed" test -z "$(ls -A "$work/pass-tmp")"

# One job: the parts one after the other.
run_case one-job none TEST_JOBS=1
expect one-job "status 0" status_is one-job 0
expect one-job "one job at a time" within_budget one-job 1

# A skipped part and the emulators the test build left out: a line each with its
# reason, and the run passes.
run_case skips none CLANG=skip EMULATORS=skip
expect skips "status 0" status_is skips 0
expect skips "the skipped part and why" says_once skips "clang skipped: clang-16 is not installed$"
expect skips "the emulator and why, once" says_once skips "xterm.js tests skipped: the npm registry could not be reached"
expect skips "the end" last_line_says skips "everything passed"

run_case package package
expect package "status 1" status_is package 1
expect package "ctest's line still comes" says package "ctest: 3 tests"
expect package "the cause after ctest's line" after package "lintian finds errors" "ctest: 3 tests"
expect package "the cause next to last" sh -c "tail -n 2 '$work/package.output' | head -n 1 | grep -q 'lintian finds errors'"

# A failed package build: the checks that need the package do not run, and say so.
run_case package-build package-build
expect package-build "status 1" status_is package-build 1
expect package-build "the check not run, and why" says package-build "package not run: package-build failed"
expect package-build "the cause last" after package-build "dpkg-buildpackage failed" "not run"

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

# Off a terminal, a line at least every KELDRA_ALIVE_SECONDS while parts run.
run_case alive none KELDRA_ALIVE_SECONDS=1 SLOW=1 &
alive_case=$!
sleep 4
kill -TERM "$alive_case" 2>/dev/null || true
# shellcheck disable=SC2046 # the process numbers are words
kill -TERM $(leftovers) 2>/dev/null || true
wait "$alive_case" 2>/dev/null || true
expect alive "still running, with the parts" says alive "still running: build \[1/2\], package-build"

# Interrupted as a terminal's Ctrl-C does (SIGINT to the process group) and as
# kill does (SIGTERM to the script): every part and what it left in other
# process groups ends within 2 s, and the scratch folders go.
for signal in INT TERM; do
  name=interrupt-$signal
  mkdir -p "$work/$name-tmp"
  env CALLS="$work/$name.calls" FAIL=none TEST_BUILD="$work/$name-build" TEST_JOBS=3 SLOW=1 TMPDIR="$work/$name-tmp" \
    PATH="$work/bin:$PATH" env --default-signal=INT setsid "$work/tree/scripts/run-tests" \
    >"$work/$name.output" 2>&1 </dev/null &
  runner=$!
  tries=0
  until [ "$(grep -c '^start' "$work/$name.calls.jobs" 2>/dev/null)" = 3 ] || [ "$tries" -ge 100 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  sleep 0.3
  if [ "$signal" = INT ]; then kill -INT "-$runner"; else kill -TERM "$runner"; fi
  tries=0
  while [ -n "$(leftovers)" ] && [ "$tries" -lt 20 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  status=0
  wait "$runner" || status=$?
  echo "$status" >"$work/$name.status"
  expect "$name" "three parts had started" test "$(grep -c '^start' "$work/$name.calls.jobs" 2>/dev/null)" = 3
  expect "$name" "nothing left running 2 s after SIG$signal" test -z "$(leftovers)"
  expect "$name" "a failing status" test "$status" -ne 0
  expect "$name" "the scratch folders removed" sh -c "[ ! -e '$work/$name-build/tmp' ] && [ -z \"\$(ls -A '$work/$name-tmp')\" ]"
  expect "$name" "says it was interrupted" says "$name" "interrupted, ending every part"
done

[ "$failures" -eq 0 ] || { echo "run-tests: $failures check(s) failed" >&2; exit 1; }
echo "run-tests: every case passed"
