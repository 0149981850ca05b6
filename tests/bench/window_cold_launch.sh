#!/usr/bin/env bash
# Cold launch of the window: from the exec of `wexl` to the first frame whose snapshot holds the
# hosts (the debug trace "first frame with hosts at monotonic N ns"), on an X server of its own,
# for an empty home and for a home with SESSIONS sessions in FOLDERS folders, with and without a
# running daemon. Not a test: run it by hand on a release build.
#
#   tests/bench/window_cold_launch.sh build/release/wexl [RUNS] [SESSIONS] [FOLDERS]
set -euo pipefail
wexl=$(realpath "${1:?usage: window_cold_launch.sh path/to/wexl [runs] [sessions] [folders]}")
runs=${2:-5}
sessions=${3:-200}
folders=${4:-50}

work=$(mktemp -d)
display_fd=$work/display
xvfb_pid=""
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  for home in "$work"/home-*; do
    [[ -f $home/reviv.lock ]] && kill "$(head -c 32 "$home/reviv.lock" | tr -dc 0-9)" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# An X server on a display it picks itself.
exec 3>"$display_fd"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 600); do [[ -s $display_fd ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$display_fd")"

daemon_pid() { [[ -f $1/reviv.lock ]] && head -c 32 "$1/reviv.lock" | tr -dc 0-9; }
stop_daemon() {
  local pid
  pid=$(daemon_pid "$1") || return 0
  [[ -n $pid ]] || return 0
  kill "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
}

# Starts the daemon itself rather than on demand: a loaded machine can take longer than the
# command line waits for an on-demand start.
start_daemon() {
  local home=$1
  WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh setsid "$wexl" daemon >/dev/null 2>&1 </dev/null &
  for _ in $(seq 1200); do
    [[ -S $home/reviv.sock ]] && run_cli "$home" host ls >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "the daemon in $home did not start" >&2
  return 1
}

# A home with `n` sessions spread over `f` folders; the daemon is left running.
make_home() {
  local home=$work/home-$1 n=$2 f=$3 i dir
  mkdir -p "$home/user"
  start_daemon "$home" >&2
  for ((i = 0; i < f; i++)); do
    dir=$home/user/project-$i
    mkdir -p "$dir"
    run_cli "$home" folder new --name "project-$i" --cwd "$dir" >/dev/null
  done
  for ((i = 0; i < n; i++)); do
    dir=$home/user/project-$((f > 0 ? i % f : 0))
    mkdir -p "$dir"
    run_cli "$home" term new --cwd "$dir" >/dev/null
  done
  echo "$home"
}

run_cli() {
  local home=$1
  shift
  WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh "$wexl" "$@"
}

# One launch: milliseconds from exec to the traced first frame with hosts.
launch_once() {
  local home=$1 log=$work/window.log start trace pid
  : >"$log"
  # perl reads the monotonic clock and then becomes wexl, so the start is the exec itself.
  WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh WEXL_LOG=debug perl -MTime::HiRes=clock_gettime,CLOCK_MONOTONIC \
    -e 'printf STDERR "exec at monotonic %d ns\n", clock_gettime(CLOCK_MONOTONIC) * 1e9; exec @ARGV' \
    "$wexl" 2>"$log" &
  pid=$!
  for _ in $(seq 3000); do
    grep -q "first frame with hosts" "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  start=$(sed -n 's/^exec at monotonic \([0-9]*\) ns$/\1/p' "$log" | head -n1)
  trace=$(sed -n 's/.*first frame with hosts at monotonic \([0-9]*\) ns.*/\1/p' "$log" | head -n1)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [[ -z $start || -z $trace ]]; then
    echo "no traced frame; the window's log:" >&2
    cat "$log" >&2
    return 1
  fi
  echo $(((trace - start) / 1000000))
}

# Median and largest of the runs of one case.
measure() {
  local label=$1 home=$2 with_daemon=$3 i ms all=()
  for ((i = 0; i < runs; i++)); do
    if [[ $with_daemon == yes ]]; then
      [[ -n $(daemon_pid "$home") ]] && kill -0 "$(daemon_pid "$home")" 2>/dev/null ||
        start_daemon "$home"
    else
      stop_daemon "$home"
    fi
    ms=$(launch_once "$home")
    all+=("$ms")
  done
  printf '%s\n' "${all[@]}" | sort -n | awk -v label="$label" '
    { v[NR] = $1 }
    END { printf "%-40s median %4d ms  max %4d ms  (%d runs)\n", label, v[int((NR + 1) / 2)], v[NR], NR }'
}

empty=$(make_home empty 0 0)
full=$(make_home full "$sessions" "$folders")
measure "empty home, daemon running" "$empty" yes
measure "empty home, no daemon" "$empty" no
measure "$sessions sessions / $folders folders, daemon running" "$full" yes
measure "$sessions sessions / $folders folders, no daemon" "$full" no
stop_daemon "$empty"
stop_daemon "$full"
