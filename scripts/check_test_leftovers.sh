#!/usr/bin/env bash
# Runs after every other test of a build: fails when a test of this build left a directory of
# its own in the temporary directory, or a process (a daemon, say) whose WEXL_HOME is one of them
# or whose program is one of this build's, and names each with the test that made it. Then
# stops those processes and removes those directories, so that the next run starts clean.
# Only this build's run mark is looked at: suites of other checkouts running at the same time
# are left alone.
set -uo pipefail
mark=${1:?usage: check_test_leftovers.sh RUN_MARK BUILD_DIR DIR_LOG}
build=${2:?}
log=${3:?}
tmp=${TMPDIR:-/tmp}
prefix="$tmp/wexl-test-$mark-"

maker() {  # the test that made directory $1, from the log the tests append to
  local who
  who=$(awk -F'\t' -v d="$1" '$1 == d { print $2 }' "$log" 2>/dev/null | tail -n 1)
  echo "${who:-an unknown test}"
}

failed=0
pids=()
for proc in /proc/[0-9]*; do
  pid=${proc#/proc/}
  [ "$pid" = $$ ] && continue
  home=$({ tr '\0' '\n' < "$proc/environ"; } 2>/dev/null | sed -n 's/^WEXL_HOME=//p' | head -n 1)
  exe=$(readlink "$proc/exe" 2>/dev/null) || exe=
  case "$exe" in "$build"/*) ours=1 ;; *) ours=0 ;; esac
  case "$home" in "$prefix"*) ours=1 ;; esac
  [ "$ours" = 1 ] || continue
  args=$({ tr '\0' ' ' < "$proc/cmdline"; } 2>/dev/null)
  [ -n "$args" ] || continue  # gone meanwhile
  rest=${home#"$prefix"}
  dir="$prefix${rest%%/*}"
  echo "left running: pid $pid ($args) WEXL_HOME=${home:-unset}${home:+, made by $(maker "$dir")}"
  pids+=("$pid")
  failed=1
done

for dir in "$prefix"*; do
  [ -e "$dir" ] || continue
  echo "left behind: $dir ($(ls -A "$dir" 2>/dev/null | tr '\n' ' ')), made by $(maker "$dir")"
  failed=1
done

for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
for pid in "${pids[@]}"; do
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
done
rm -rf "$prefix"*
: > "$log"
if [ "$failed" = 0 ]; then echo "no daemon left running and no test directory left behind"; fi
exit "$failed"
