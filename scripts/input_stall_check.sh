#!/usr/bin/env bash
# Manual check of terminal input across a daemon stall, with the real window under a private X
# server: a pane runs `cat > file`, the daemon is stopped, three lines are typed while it is
# stopped, the daemon continues, Ctrl+D ends `cat`. The file must hold exactly the typed lines in
# order, and the status line at the foot of the sidebar must not show "Some terminal input was
# dropped" (looked for as its red text in a screenshot, which is kept).
#
#   scripts/input_stall_check.sh WEXL_BINARY STALL_SECONDS [RUNS] [OUT_DIR]
#
# The three lines are typed at the start of the stall, a third of it later and two thirds later.
# Everything started here is stopped by process id at the end of each run.
set -uo pipefail
bin=$(realpath "$1")
stall=$2
runs=${3:-3}
out=${4:-$(mktemp -d)}
mkdir -p "$out"

wait_for() {  # wait_for SECONDS COMMAND...: polls until COMMAND succeeds
  local limit=$1; shift
  local until=$((SECONDS + limit))
  while ((SECONDS < until)); do "$@" && return 0; sleep 0.1; done
  "$@"
}

failures=0
for run in $(seq 1 "$runs"); do
  tmp=$(mktemp -d)
  mkdir -p "$tmp/home" "$tmp/state"
  Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4>"$tmp/display" 2>/dev/null &
  xvfb=$!
  wait_for 30 test -s "$tmp/display"
  export DISPLAY=":$(head -1 "$tmp/display")" HOME="$tmp/home" WEXL_HOME="$tmp/state"
  export SHELL=/bin/sh QT_QPA_PLATFORM=xcb ENV=
  unset WAYLAND_DISPLAY
  "$bin" >"$tmp/window.log" 2>&1 &
  window=$!
  win=$(xdotool search --sync --onlyvisible --pid "$window" | head -1)
  wait_for 60 test -s "$WEXL_HOME/reviv.lock"
  "$bin" pane split >/dev/null 2>&1 || "$bin" pane split >/dev/null
  wait_for 60 sh -c "'$bin' session ls 2>/dev/null | grep -q hst_local"
  type_line() { xdotool windowfocus --sync "$win" && xdotool type --delay 20 "$1" && xdotool key Return; }
  sleep 1
  type_line "cat > $tmp/typed"
  wait_for 30 test -e "$tmp/typed"
  daemon=$(head -1 "$WEXL_HOME/reviv.lock" | tr -dc 0-9)

  kill -STOP "$daemon"
  start=$SECONDS
  for i in 1 2 3; do
    type_line "line$i-abcdefgh"
    if ((i < 3)); then sleep "$(echo "$stall / 3" | bc -l)"; fi
  done
  while ((SECONDS - start < stall)); do sleep 0.1; done
  kill -CONT "$daemon"
  wait_for 30 sh -c "test \$(wc -l < '$tmp/typed') -ge 3"
  xdotool windowfocus --sync "$win" && xdotool key --clearmodifiers ctrl+d
  sleep 1
  import -window root "$out/stall${stall}s-run$run.png" 2>/dev/null

  # Red pixels where the status line shows under the sidebar (1280x800 screen).
  red=$(convert "$out/stall${stall}s-run$run.png" -crop 255x60+0+730 +repage txt:- |
    awk -F'[(),]' 'NR > 1 && $3 > 150 && $4 < 110 && $5 < 110 { n++ } END { print n + 0 }')
  want=$'line1-abcdefgh\nline2-abcdefgh\nline3-abcdefgh'
  got=$(cat "$tmp/typed")
  if [[ "$got" == "$want" && $red -lt 50 ]]; then
    echo "stall ${stall}s run $run: in order, no dropped status"
  else
    echo "stall ${stall}s run $run: WRONG: $(printf '%q' "$got"), red status pixels: $red"
    failures=$((failures + 1))
  fi
  kill "$window" 2>/dev/null; wait "$window" 2>/dev/null
  kill "$daemon" 2>/dev/null
  kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null
  rm -rf "$tmp"
done
echo "screenshots in $out; $failures of $runs runs wrong"
exit $((failures > 0))
