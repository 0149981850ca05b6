# Sourced by the window benchmarks: a work directory, an X server of its own on a display it picks
# itself, and a cleanup on exit that stops the processes listed in `pids`, every daemon of a state
# directory under the work directory, and removes it.
work=$(mktemp -d)
pids=()
cleanup() {
  local pid lock
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for lock in "$work"/*/reviv.lock; do
    [[ -f $lock ]] && kill "$(head -c 32 "$lock" | tr -dc 0-9)" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 600); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

# The window of a process, once it is mapped (for at most half a minute).
window_of() {
  local pid=$1 id
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1) && [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
