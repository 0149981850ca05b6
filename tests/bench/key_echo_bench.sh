#!/usr/bin/env bash
# Keystroke to painted glyph in a pane of the `wexl` window, and in xterm beside it when xterm is
# installed, on an X server of its own: key_echo_probe presses keys through XTest and polls the
# echo cell with XGetImage (see key_echo_probe.cpp). Both terminals run /bin/sh at 126x42 cells
# of DejaVu Sans Mono 13 px. Not a test: run it by hand on a release build.
#
#   tests/bench/key_echo_bench.sh build/release/wexl path/to/key_echo_probe [KEYS]
set -euo pipefail
wexl=$(realpath "${1:?usage: key_echo_bench.sh path/to/wexl path/to/key_echo_probe [keys]}")
probe=$(realpath "${2:?usage: key_echo_bench.sh path/to/wexl path/to/key_echo_probe [keys]}")
keys=${3:-250}

. "$(dirname "$0")/private_x.sh"

home=$work/home
mkdir -p "$home/user"
cli() { WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh "$wexl" "$@"; }
WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh setsid "$wexl" daemon >/dev/null 2>&1 </dev/null &
for _ in $(seq 1200); do [[ -S $home/reviv.sock ]] && cli host ls >/dev/null 2>&1 && break; sleep 0.05; done
cli term new --cwd "$home/user" >/dev/null
WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh "$wexl" >"$work/window.log" 2>&1 &
pid=$!
pids+=("$pid")
win=$(window_of "$pid")
# The pane shows the session once its first output (the prompt) arrived.
sleep 2
echo "wexl:  $("$probe" "$win" "$keys")"
kill "$pid"

if command -v xterm >/dev/null; then
  HOME=$home/user xterm -geometry 126x42 -fa "DejaVu Sans Mono" -fs 10 -e /bin/sh &
  pid=$!
  pids+=("$pid")
  win=$(window_of "$pid")
  sleep 1
  echo "xterm: $("$probe" "$win" "$keys")"
fi
