#!/bin/sh
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The Keldra Project Team
# scripts/build-package in a copy of its folder, with a stand-in
# dpkg-buildpackage that behaves as the real build does when it is ended: its
# children go on (a ctest that keeps starting tests, and a ninja job in a
# process group of its own) after dpkg-buildpackage itself is gone. Checked:
# SIGTERM or SIGINT to build-package's process group, as make test and a
# terminal send them, ends every one of them within 2 s and removes the
# scratch folder; the build takes TEST_JOBS jobs; and it says how far it is
# every KELDRA_ALIVE_SECONDS.
set -eu
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# Every process of a case carries STAND_IN in its environment.
scratch_name=build-package-test stand_in_variable=STAND_IN
# shellcheck source=tests/scripts/stand_in_scratch.sh
. "$source_dir/tests/scripts/stand_in_scratch.sh"

mkdir -p "$work/tree/scripts" "$work/bin"
cp "$source_dir/scripts/build-package" "$work/tree/scripts/"
echo "a source file" >"$work/tree/source.txt"
cat >"$work/bin/dpkg-buildpackage" <<'EOF'
#!/bin/sh
echo "$*" >"$STAND_IN.args"
echo "[3/10] Building CXX object engine/report.cpp.o"
# A ctest that starts a test every 0.2 s, whoever is left to wait for it.
sh -c 'while :; do sleep 0.2; done' &
# A ninja job, in a process group of its own as ninja puts them.
perl -e 'setpgrp(0, 0); exec "sleep", "60"' &
echo started >"$STAND_IN.started"
sleep 60
EOF
chmod +x "$work/bin/dpkg-buildpackage"


for signal in TERM INT; do
  name=$signal
  mkdir "$work/$name-tmp"
  STAND_IN="$work/$name" TMPDIR="$work/$name-tmp" TEST_JOBS=3 KELDRA_ALIVE_SECONDS=1 PATH="$work/bin:$PATH" \
    GIT_CEILING_DIRECTORIES="$work" \
    env --default-signal=INT setsid "$work/tree/scripts/build-package" "$work/$name-out" \
    >"$work/$name.output" 2>&1 </dev/null &
  runner=$!
  tries=0
  until [ -f "$work/$name.started" ] || [ "$tries" -ge 100 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  sleep 1.5
  kill "-$signal" "-$runner"
  tries=0
  while [ -n "$(leftovers)" ] && [ "$tries" -lt 20 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  status=0
  wait "$runner" || status=$?
  expect "$name" "the build started" test -f "$work/$name.started"
  expect "$name" "TEST_JOBS jobs" grep -q -- '-j3' "$work/$name.args"
  expect "$name" "how far it is" grep -q 'build-package: 0m01s: \[3/10\] Building CXX' "$work/$name.output"
  expect "$name" "nothing of the build left 2 s after SIG$signal" test -z "$(leftovers)"
  expect "$name" "a failing status" test "$status" -ne 0
  expect "$name" "the scratch folder removed" test -z "$(ls -A "$work/$name-tmp")"
done

[ "$failures" -eq 0 ] || { echo "build-package: $failures check(s) failed" >&2; exit 1; }
echo "build-package: every case passed"
