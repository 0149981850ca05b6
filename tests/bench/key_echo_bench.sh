#!/usr/bin/env bash
# Keystroke to painted glyph in a pane of the `wexl` window, and in xterm beside it when xterm is
# installed, on an X server of its own: key_echo_probe presses keys through XTest and polls the
# echo cell with XGetImage (see key_echo_probe.cpp). Both terminals run /bin/sh at 126x42 cells
# of DejaVu Sans Mono 13 px. Not a test: run it by hand on a release build.
#
#   tests/bench/key_echo_bench.sh build/release/wexl path/to/key_echo_probe [KEYS [ROUNDS]]
#
# With ROUNDS the keys of each terminal are timed in that many turns, the terminals alternating.
set -euo pipefail
wexl=$(realpath "${1:?usage: key_echo_bench.sh path/to/wexl path/to/key_echo_probe [keys [rounds]]}")
probe=$(realpath "${2:?usage: key_echo_bench.sh path/to/wexl path/to/key_echo_probe [keys [rounds]]}")
keys=${3:-250}
rounds=${4:-1}

. "$(dirname "$0")/private_x.sh"

home=$work/home
mkdir -p "$home/user"
cli() { WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh "$wexl" "$@"; }
WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh setsid "$wexl" daemon >/dev/null 2>&1 </dev/null &
for _ in $(seq 1200); do [[ -S $home/reviv.sock ]] && cli host ls >/dev/null 2>&1 && break; sleep 0.05; done
cli term new --cwd "$home/user" >/dev/null
WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh "$wexl" >"$work/window.log" 2>&1 &
pids+=($!)
names=(wexl) windows=("$(window_of $!)")
if command -v xterm >/dev/null; then
  HOME=$home/user xterm -geometry 126x42 -fa "DejaVu Sans Mono" -fs 10 -e /bin/sh &
  pids+=($!)
  names+=(xterm) windows+=("$(window_of $!)")
fi
# The pane shows the session once its first output (the prompt) arrived.
sleep 2

# Each round times a share of the keys in every terminal in turn, so that a noisy spell of the
# machine falls on all of them alike; the figures pool every round.
per_round=$(((keys + rounds - 1) / rounds))
for _ in $(seq "$rounds"); do
  for i in "${!windows[@]}"; do
    "$probe" "${windows[$i]}" "$per_round" "$work/samples.$i" >/dev/null
  done
done
for i in "${!windows[@]}"; do
  sort -n "$work/samples.$i" | awk -v label="${names[$i]}:" '
    { v[NR] = $1 }
    function pct(p,  i) { i = int(p / 100 * NR) + 1; return v[i > NR ? NR : i] }
    END { printf "%-6s key -> painted glyph, %d keys: p50 %.2f ms  p95 %.2f ms  p99 %.2f ms  max %.2f ms\n",
          label, NR, pct(50), pct(95), pct(99), v[NR] }'
done
