#!/usr/bin/env bash
# The first painted frame as seen from outside, beside xterm in the same run: key_echo_probe
# --first-paint starts the program and times its exec to the first time its mapped window shows
# more than one colour. `wexl` runs with its daemon already up on an empty home; both run
# alternately RUNS times. Not a test: run it by hand on a release build.
#
#   tests/bench/first_paint_bench.sh build/release/wexl path/to/key_echo_probe [RUNS]
set -euo pipefail
wexl=$(realpath "${1:?usage: first_paint_bench.sh path/to/wexl path/to/key_echo_probe [runs]}")
probe=$(realpath "${2:?usage: first_paint_bench.sh path/to/wexl path/to/key_echo_probe [runs]}")
runs=${3:-15}

. "$(dirname "$0")/private_x.sh"

home=$work/home
mkdir -p "$home/user"
cli() { WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh "$wexl" "$@"; }
WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh setsid "$wexl" daemon >/dev/null 2>&1 </dev/null &
for _ in $(seq 1200); do [[ -S $home/reviv.sock ]] && cli host ls >/dev/null 2>&1 && break; sleep 0.05; done

have_xterm=$(command -v xterm || true)
wexl_ms=() xterm_ms=()
for _ in $(seq "$runs"); do
  wexl_ms+=("$(WEXL_HOME=$home HOME=$home/user SHELL=/bin/sh "$probe" --first-paint "$wexl")")
  if [[ -n $have_xterm ]]; then
    xterm_ms+=("$(HOME=$home/user "$probe" --first-paint xterm -geometry 126x42 \
      -fa "DejaVu Sans Mono" -fs 10 -e /bin/sh)")
  fi
done
summary() {
  printf '%s\n' "${@:2}" | sort -n | awk -v label="$1" '
    { v[NR] = $1 }
    END { printf "%-6s first painted frame: median %5.1f ms  min %5.1f ms  max %5.1f ms  (%d runs)\n",
          label, v[int((NR + 1) / 2)], v[1], v[NR], NR }'
}
summary wexl "${wexl_ms[@]}"
[[ -n $have_xterm ]] && summary xterm "${xterm_ms[@]}"
true
