#!/usr/bin/env bash
# Memory of the window holding PANES shells that each printed LINES lines of 100 characters: the
# resident size of the window process once it has applied them, on an X server of its own against
# a real daemon. Output is paced and one shell prints at a time, so that every pane applies all of
# it and keeps a full history. Not a test: run it by hand on a release build.
#
#   tests/bench/window_history_memory.sh build/release/wexl [PANES] [LINES]
set -euo pipefail
wexl=$(realpath "${1:?usage: window_history_memory.sh path/to/wexl [panes] [lines]}")
panes=${2:-20}
lines=${3:-10000}

. "$(dirname "$0")/private_x.sh"
home=$work/home
mkdir -p "$home/user"
export XDG_RUNTIME_DIR=$work
export WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh

# Polls a command until it succeeds, for at most a minute.
until_ok() {
  for _ in $(seq 1200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "gave up waiting for: $*" >&2
  return 1
}

setsid "$wexl" daemon >/dev/null 2>&1 </dev/null &
until_ok "$wexl" host ls
"$wexl" >"$work/window.log" 2>&1 &
pids+=($!)
window_pid=$!
until_ok "$wexl" pane settings --close

# Lines "000042 " and letters to 100 characters, in batches of 100 with a pause after each.
flood="i=0; while [ \$i -lt $((lines / 100)) ]; do awk -v b=\$((i*100)) 'BEGIN{for(j=0;j<100;j++){s=sprintf(\"%06d \",b+j); while(length(s)<100) s=s sprintf(\"%c\",97+(b+j+length(s))%26); print s}}'; sleep 0.01; i=\$((i+1)); done; echo flood-\"done\""
for ((p = 0; p < panes; p++)); do
  id=$("$wexl" term new --cwd "$home/user" | cut -f1)
  until_ok "$wexl" pane focus "$id"
  "$wexl" session write "$id" "$flood" --enter >/dev/null
  for _ in $(seq 6000); do
    "$wexl" read "$id" --tail 300 2>/dev/null | grep -q '^flood-done' && break
    sleep 0.05
  done
done

# The resident size once it stops changing.
rss() { awk '/^VmRSS/ {print $2}' "/proc/$window_pid/status"; }
last=0 same=0
for _ in $(seq 240); do
  now=$(rss)
  if [[ $now == "$last" ]]; then same=$((same + 1)); else same=0; fi
  last=$now
  [[ $same -ge 4 ]] && break
  sleep 0.5
done
printf 'window with %d panes x %d lines of 100 characters: %.1f MB resident\n' \
  "$panes" "$lines" "$(echo "$last / 1024" | bc -l)"
