#!/bin/sh
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The Keldra Project Team
# The documents against scripts/install-deps, so that what they tell a newcomer
# to install stays true: each row of doc/HACKING.md's table of what each
# command needs names the purposes its commands pass to install-deps (read
# from `make -n`, so from the Makefile itself) and exactly the packages
# `install-deps --list` gives for them, and the README's apt-get line is the
# one for `make test`. A mismatch is shown with the row to write instead.
set -eu
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cd "$source_dir"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The purposes a make target passes to install-deps, in its order.
purposes_of() {
  make -s -n "$1" 2>/dev/null | sed -n 's/.*scripts\/install-deps \([a-z ]*\).*/\1/p' | head -n 1 |
    sed 's/ *$//'
}
# A cell's words in a sorted line.
sorted() { printf '%s\n' $1 | sort -u | tr '\n' ' ' | sed 's/ $//'; }

rows=$(sed -n '/^| Command | Purposes | Debian packages |$/,/^$/p' doc/HACKING.md | grep '^| `make')
[ -n "$rows" ] || fail "doc/HACKING.md has no table of what each command needs"
# The table's rows, "commands|purposes|packages" a line, checked one by one.
printf '%s\n' "$rows" | sed 's/^| *//; s/ *|$//; s/ *| */|/g' >"${TMPDIR:-/tmp}/keldra-deps-docs.$$"
while IFS='|' read -r commands purposes packages; do
  for command in $(printf '%s' "$commands" | tr -d '`' | sed 's/, */,/g; s/make /make-/g; s/,/ /g'); do
    target=${command#make-}
    [ "$target" != make ] || target=all
    actual=$(purposes_of "$target")
    [ "$actual" = "$purposes" ] ||
      fail "doc/HACKING.md: ${command#make-} calls install-deps with \"$actual\", the table says \"$purposes\""
  done
  # shellcheck disable=SC2086 # the purposes are words
  wanted=$(scripts/install-deps --list $purposes)
  [ "$(sorted "$packages")" = "$(sorted "$wanted")" ] ||
    fail "doc/HACKING.md: the packages for $commands are not install-deps --list $purposes; write: | $commands | $purposes | $wanted |"
done <"${TMPDIR:-/tmp}/keldra-deps-docs.$$"
rm -f "${TMPDIR:-/tmp}/keldra-deps-docs.$$"

# The README's line for make test.
# shellcheck disable=SC2046 # the purposes are words
wanted=$(scripts/install-deps --list $(purposes_of test))
readme=$(sed -n 's/^sudo apt-get install \(.*\)$/\1/p' README.md | head -n 1)
[ -n "$readme" ] || fail "README.md has no apt-get install line"
[ "$(sorted "$readme")" = "$(sorted "$wanted")" ] ||
  fail "README.md's apt-get line differs from what make test needs; write: sudo apt-get install $wanted"

[ "$failures" -eq 0 ] || { echo "deps docs: $failures check(s) failed" >&2; exit 1; }
echo "deps docs: doc/HACKING.md and README.md name what install-deps installs"
