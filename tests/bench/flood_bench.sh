#!/usr/bin/env bash
# A large `cat` in a pane of the `wexl` window on an X server of its own: the time until the
# window has applied it (its CPU time stops moving once the daemon has all of it), how many times
# the window attached the session (more than once: output was dropped and the pane rebuilt from a
# tail), and Super+B to the painted sidebar throughout (key_echo_probe --toggle). Not a test: run
# it by hand on a release build.
#
#   tests/bench/flood_bench.sh build/release/wexl path/to/key_echo_probe [MEGABYTES]
set -euo pipefail
wexl=$(realpath "${1:?usage: flood_bench.sh path/to/wexl path/to/key_echo_probe [megabytes]}")
probe=$(realpath "${2:?usage: flood_bench.sh path/to/wexl path/to/key_echo_probe [megabytes]}")
mb=${3:-100}

. "$(dirname "$0")/private_x.sh"

home=$work/home
mkdir -p "$home/user"
# Lines of 100 bytes.
seq -f "%099g" 1 $((mb * 10000)) >"$home/user/flood.txt"
cli() { WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh "$wexl" "$@"; }
WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh WEXL_LOG=debug setsid "$wexl" daemon >/dev/null 2>"$work/daemon.log" </dev/null &
for _ in $(seq 1200); do [[ -S $home/reviv.sock ]] && cli host ls >/dev/null 2>&1 && break; sleep 0.05; done
id=$(cli term new --cwd "$home/user" | grep -o 'ses_[A-Za-z0-9_]*' | head -n1)
WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh "$wexl" >"$work/window.log" 2>&1 &
pid=$!
pids+=("$pid")
win=$(window_of "$pid")
sleep 3
attaches_before=$(grep -c "op=session_attach" "$work/daemon.log" || true)

cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# One cat, timed until the daemon has its END and the window's CPU time has stood still for a
# second; with a probe command, that runs meanwhile (and the time means nothing).
flood() {
  local start last_cpu now_cpu last_move still=0 probe_pid=""
  start=$(date +%s.%N)
  cli session write "$id" "clear; cat flood.txt; echo END"$'\n' >/dev/null
  if (($# > 0)); then "$@" >"$work/probe.txt" 2>&1 & probe_pid=$!; fi
  last_cpu=$(cpu) last_move=$(date +%s.%N)
  while ((still < 10)); do
    sleep 0.1
    now_cpu=$(cpu)
    if [[ $now_cpu != "$last_cpu" ]]; then
      last_cpu=$now_cpu last_move=$(date +%s.%N) still=0
    elif cli read "$id" --tail 200 2>/dev/null | grep -q '^END'; then
      still=$((still + 1))
    fi
  done
  [[ -n $probe_pid ]] && wait "$probe_pid"
  echo "$last_move - $start" | bc
}
cpu0=$(cpu)
t=$(flood)
echo "$mb MB cat applied by the window in $t s (window CPU $(echo "($(cpu) - $cpu0) / 100" | bc -l | cut -c1-5) s)"
echo "session_attach requests during it: $(($(grep -c "op=session_attach" "$work/daemon.log" || true) - attaches_before))"
echo "CPU seconds by thread of the window so far: $(for t in /proc/$pid/task/*; do
  printf '%s %s, ' "$(cat "$t/comm")" "$(awk '{printf "%.2f", ($14 + $15) / 100}' "$t/stat")"; done)"
flood "$probe" --toggle "$win" 60 500 40 >/dev/null
echo "during a second cat: $(cat "$work/probe.txt")"
echo "session_attach requests: $attaches_before before the cats, $(($(grep -c "op=session_attach" "$work/daemon.log" || true) - attaches_before)) during both"
