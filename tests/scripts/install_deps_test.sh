#!/bin/sh
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The Keldra Project Team
# scripts/install-deps against a pretend dpkg database and apt: each case gives
# dpkg-query's answers (package and state) and whether the caller is root, and
# checks what was installed, how apt-get was called and what the user was told.
# Stand-ins for dpkg-query, apt-get, id and sleep come first in the PATH; they
# log their calls, so nothing on the machine is looked at or changed.
set -eu
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps
work=$(mktemp -d "${TMPDIR:-/tmp}/keldra-install-deps.XXXXXX")
# The lock holder of one case, should the test be ended during it.
trap 'kill "$(cat "$work/lock-child" 2>/dev/null)" "${holder:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
failures=0

mkdir "$work/bin"
# The dpkg lock the script looks at: a file of the test's own.
: >"$work/dpkg-lock"
# dpkg-query -W -f=FORMAT PACKAGE...: the states in $work/states, "name state"
# a line; a package not listed is one dpkg never heard of.
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
echo "dpkg-query $*" >>"$FAKE/calls"
shift 2
status=0
for package in "$@"; do
  state=$(awk -v p="$package" '$1 == p { print $2 }' "$FAKE/states")
  if [ -n "$state" ]; then echo "$package $state"; else echo "dpkg-query: no packages found matching $package" >&2; status=1; fi
done
exit $status
EOF
# apt-get: logged; "update" fails with the lock message while $FAKE/locked-updates counts down.
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$FAKE/calls"
case " $* " in
  *" update "*)
    left=$(cat "$FAKE/locked-updates" 2>/dev/null || echo 0)
    if [ "$left" -gt 0 ]; then
      echo $((left - 1)) >"$FAKE/locked-updates"
      echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
      exit 100
    fi ;;
esac
EOF
printf '#!/bin/sh\ncat "$FAKE/uid"\n' >"$work/bin/id"
printf '#!/bin/sh\necho "sleep $*" >>"$FAKE/calls"\n' >"$work/bin/sleep"
chmod +x "$work/bin/"*

done_before=""
# run_case NAME UID "PACKAGE STATE..." LOCKED_UPDATES PURPOSES...: runs the
# script; its status, output and the calls are left in $work/NAME.
run_case() {
  name=$1 uid=$2 states=$3 locked=$4
  shift 4
  FAKE="$work/$name"
  mkdir "$FAKE"
  printf '%s\n' "$states" | tr ',' '\n' >"$FAKE/states"
  echo "$uid" >"$FAKE/uid"
  echo "$locked" >"$FAKE/locked-updates"
  : >"$FAKE/calls"
  status=0
  FAKE=$FAKE KELDRA_DEPS_DONE=$done_before KELDRA_DPKG_LOCK="$work/dpkg-lock" PATH="$work/bin:$PATH" sh "$script" "$@" \
    >"$FAKE/output" 2>&1 || status=$?
  echo "$status" >"$FAKE/status"
}

expect() {
  name=$1 what=$2
  shift 2
  if ! "$@"; then
    echo "FAILED: $name: $what" >&2
    sed 's/^/  output: /' "$work/$name/output" >&2
    sed 's/^/  call: /' "$work/$name/calls" >&2
    failures=$((failures + 1))
  fi
}
status_is() { [ "$(cat "$work/$1/status")" = "$2" ]; }
called() { grep -q -- "$2" "$work/$1/calls"; }
not_called() { ! grep -q -- "$2" "$work/$1/calls"; }
says() { grep -qF -- "$2" "$work/$1/output"; }
not_says() { ! grep -qF -- "$2" "$work/$1/output"; }
says_once() { [ "$(grep -cF -- "$2" "$work/$1/output")" = 1 ]; }
count_is() { [ "$(grep -c -- "$2" "$work/$1/calls")" = "$3" ]; }

build="cmake installed,g++ installed,pkg-config installed,libunibilium-dev installed"

# Everything in place: one look, no apt.
run_case present 0 "$build" 0 build
expect present "status 0" status_is present 0
expect present "no apt-get" not_called present apt-get
expect present "one dpkg-query" count_is present dpkg-query 1

# Packages another job is configuring have their files: present.
for state in half-configured unpacked triggers-pending triggers-awaited; do
  run_case "busy-$state" 0 "cmake $state,g++ installed,pkg-config installed,libunibilium-dev installed" 0 build
  expect "busy-$state" "status 0" status_is "busy-$state" 0
  expect "busy-$state" "no apt-get" not_called "busy-$state" apt-get
done

# Removed (its configuration left), half unpacked, never heard of: missing, and
# as root installed, apt-get waiting for the dpkg lock.
for state in config-files half-installed not-installed unknown; do
  states="g++ installed,pkg-config installed,libunibilium-dev installed"
  [ "$state" = unknown ] || states="$states,cmake $state"
  run_case "gone-$state" 0 "$states" 0 build
  expect "gone-$state" "status 0" status_is "gone-$state" 0
  expect "gone-$state" "installs cmake alone" called "gone-$state" "install -y -qq --no-install-recommends cmake$"
  expect "gone-$state" "waits for the lock" called "gone-$state" "DPkg::Lock::Timeout=[0-9]* install"
done

# The package lists held by another job: apt-get update is tried again.
run_case lists-held 0 "g++ installed,pkg-config installed,libunibilium-dev installed" 2 build
expect lists-held "status 0" status_is lists-held 0
expect lists-held "update three times" count_is lists-held "apt-get .* update" 3
expect lists-held "says once that it waits, and for whom" says_once lists-held "waiting for the package lists' lock, held by process 1 (apt-get)"
expect lists-held "installs" called lists-held "install -y"

# The dpkg lock held by another process (here a real lock on a file of the
# test's own): said once, naming the process, before apt-get waits for it.
flock "$work/dpkg-lock" sh -c 'echo $$ >"$1"; exec sleep 60' - "$work/lock-child" &
holder=$!
tries=0
until grep -q " FLOCK .* $holder " /proc/locks || [ "$tries" -ge 50 ]; do
  tries=$((tries + 1))
  /bin/sleep 0.1
done
run_case dpkg-held 0 "g++ installed,pkg-config installed,libunibilium-dev installed" 0 build
kill "$(cat "$work/lock-child")" "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
expect dpkg-held "status 0" status_is dpkg-held 0
expect dpkg-held "says once who holds the lock" says_once dpkg-held "waiting for the dpkg lock, held by process $holder (flock "
expect dpkg-held "then installs" called dpkg-held "install -y"
run_case dpkg-free 0 "g++ installed,pkg-config installed,libunibilium-dev installed" 0 build
expect dpkg-free "no word of a lock nobody holds" not_says dpkg-free "waiting for"

# An ordinary user is told the line to run.
run_case user 1000 "g++ installed,pkg-config installed,libunibilium-dev half-configured" 0 build
expect user "status 1" status_is user 1
expect user "the apt-get line" says user "sudo apt-get install cmake"
expect user "no apt-get" not_called user apt-get

# Several purposes: one look for all; purposes checked earlier in the run: none.
run_case purposes 0 "$build,dpkg-dev installed,debhelper installed,ninja-build installed" 0 build package
expect purposes "one dpkg-query for two purposes" count_is purposes dpkg-query 1
done_before="build package"
run_case checked-before 0 "" 0 build package
done_before=""
expect checked-before "status 0" status_is checked-before 0
expect checked-before "no look at all" not_called checked-before dpkg-query

[ "$failures" -eq 0 ] || { echo "install-deps: $failures check(s) failed" >&2; exit 1; }
echo "install-deps: every case passed"
