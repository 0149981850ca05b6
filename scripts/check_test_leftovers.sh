#!/usr/bin/env bash
# Runs after every other test of a ctest run: fails when a test of this run left a directory of
# its own in the temporary directory, or a process still running that belongs to this run, and
# names each with the test that made it. Then stops those processes and removes those
# directories, so that the next run starts clean.
#
# A run is one ctest of one build: its mark is the build's mark and the pid of the ctest that
# runs the tests (this script's parent). Every test program puts that mark in its environment as
# WEXL_TEST_RUN, so whatever it starts carries it, and names its directories
# "wexl-test-<run mark>-…". A process belongs to this run when its WEXL_TEST_RUN is this run's
# mark or its WEXL_HOME lies in one of this run's directories; nothing else is touched: not a
# daemon started from this build with a home of its own, nor a second ctest of the same build
# running at the same time. What runs of this build whose ctest is gone (stopped half-way, say)
# left behind is cleared too, without failing this run.
#
# A run is taken as gone only when its mark ends in a pid and that pid's process has ended
# (collected or not: a zombie has ended too) or is a newer process that reuses the pid, one
# started after what the run left. Anything else is left alone: a directory named
# "wexl-test-<build mark>-local-…" (made by a program that uses the test support without the test
# main, such as a benchmark running its own daemon) or a mark of another form.
set -uo pipefail
build_mark=${1:?usage: check_test_leftovers.sh BUILD_MARK DIR_LOG [RUN_PID]}
log=${2:?}
run_pid=${3:-$PPID}
run="$build_mark-$run_pid"
tmp=${TMPDIR:-/tmp}
prefix="$tmp/wexl-test-$run-"
build_prefix="$tmp/wexl-test-$build_mark-"

maker() {  # the test that made directory $1, from the log the tests append to
  local who
  who=$(awk -F'\t' -v d="$1" '$1 == d { print $2 }' "$log" 2>/dev/null | tail -n 1)
  echo "${who:-an unknown test}"
}

ticks_per_second=$(getconf CLK_TCK 2>/dev/null || echo 100)
boot_time=$(awk '$1 == "btime" { print $2 }' /proc/stat)

# Sets `state` (a letter) and `started` (clock ticks after boot) of process $1; fails when there
# is no such process.
read_stat() {
  local line fields
  { read -r line < "/proc/$1/stat"; } 2>/dev/null || return 1
  read -r -a fields <<< "${line##*) }"  # after the command name, which may hold anything
  state=${fields[0]} started=${fields[19]}
}

# Whether process $1 has ended: gone, or a zombie whose exit nobody has collected yet.
ended() {
  local state started
  read_stat "$1" || return 0
  [ "$state" = Z ] || [ "$state" = X ]
}

# Whether mark $1 names a run of this build whose ctest is gone, for something that run left
# which started $2 clock ticks after boot: the pid has ended, or it was reused by a process that
# started after that thing (the run's ctest was running when it started).
stale() {
  local pid=${1#"$build_mark"-} state started
  [ "$1" != "$run" ] && [ "$pid" != "$1" ] && [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  read_stat "$pid" || return 0
  [ "$state" = Z ] || [ "$state" = X ] || [ "$started" -gt "$2" ]
}

failed=0
pids=()
for proc in /proc/[0-9]*; do
  pid=${proc#/proc/}
  [ "$pid" = $$ ] && continue
  home= mark=
  while IFS= read -r -d '' var; do
    case "$var" in
      WEXL_HOME=*) [ -n "$home" ] || home=${var#WEXL_HOME=} ;;
      WEXL_TEST_RUN=*) [ -n "$mark" ] || mark=${var#WEXL_TEST_RUN=} ;;
    esac
  done 2>/dev/null < "$proc/environ" || true
  case "$home" in
    "$build_prefix"*) rest=${home#"$build_prefix"}; home_run="$build_mark-${rest%%-*}" ;;
    *) home_run= ;;
  esac
  if [ "$mark" = "$run" ] || [ "$home_run" = "$run" ]; then
    ours=1
  elif [ -n "$home_run$mark" ] && read_stat "$pid" &&
    { { [ -n "$home_run" ] && stale "$home_run" "$started"; } || stale "$mark" "$started"; }; then
    ours=0  # an earlier run's: stopped below, but not this run's fault
  else
    continue
  fi
  args=$({ tr '\0' ' ' < "$proc/cmdline"; } 2>/dev/null)
  [ -n "$args" ] || continue  # gone meanwhile
  pids+=("$pid")
  [ "$ours" = 1 ] || continue
  rest=${home#"$prefix"}
  dir="$prefix${rest%%/*}"
  echo "left running: pid $pid ($args) WEXL_HOME=${home:-unset}${home:+, made by $(maker "$dir")}"
  failed=1
done

for dir in "$prefix"*; do
  [ -e "$dir" ] || continue
  echo "left behind: $dir ($(ls -A "$dir" 2>/dev/null | tr '\n' ' ')), made by $(maker "$dir")"
  failed=1
done

for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
for pid in "${pids[@]}"; do
  for _ in $(seq 100); do ended "$pid" && break; sleep 0.05; done
done
rm -rf "$prefix"*
for dir in "$build_prefix"*; do
  [ -e "$dir" ] || continue
  rest=${dir#"$build_prefix"}
  # When the directory was last changed, in clock ticks after boot, a second later than it may
  # be (the boot time is whole seconds): a pid's process that started after that is a reuse.
  changed=$(stat -c %Y "$dir" 2>/dev/null) || continue
  if stale "$build_mark-${rest%%-*}" $(((changed - boot_time + 1) * ticks_per_second)); then
    rm -rf "$dir"
  fi
done
# The makers of this run's directories are no longer needed; another run's still are.
if [ -f "$log" ]; then
  grep -v "^$prefix" "$log" > "$log.tmp" 2>/dev/null
  cat "$log.tmp" > "$log" 2>/dev/null
  rm -f "$log.tmp"
fi
if [ "$failed" = 0 ]; then echo "no process left running and no test directory left behind"; fi
exit "$failed"
