# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The Keldra Project Team
# Sourced by the script tests that run stand-ins, with scratch_name and
# stand_in_variable set: `work`, a scratch folder in TMPDIR named after the
# test, and, however the test ends, every process whose environment holds
# $stand_in_variable=$work/... (the variable each stand-in of a case carries)
# killed and the folder removed. An interrupt ends the test. `expect NAME WHAT
# COMMAND...` counts a failure in `failures` when the command fails, showing
# WHAT and the case's output ($work/NAME.output).
work=$(mktemp -d "${TMPDIR:-/tmp}/keldra-$scratch_name.XXXXXX")
leftovers() {
  grep -l -z "^$stand_in_variable=$work/" /proc/[0-9]*/environ 2>/dev/null |
    sed 's,^/proc/\([0-9]*\)/environ$,\1,' || true
}
cleanup() {
  # shellcheck disable=SC2046 # the process numbers are words
  kill -KILL $(leftovers) 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
failures=0
expect() {
  name=$1 what=$2
  shift 2
  if ! "$@"; then
    echo "FAILED: $name: $what" >&2
    sed 's/^/  output: /' "$work/$name.output" >&2
    failures=$((failures + 1))
  fi
}
