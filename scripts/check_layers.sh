#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. Each folder of src/ lists
# the folders it may include; a folder missing from the table fails too, so a new one gets a row.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/src"

daemon_handling="proto ssh daemon/sys daemon/pty daemon/store daemon/state daemon/handlers"
window_app="proto ssh term daemon/sys daemon/store client ui/kit ui/theme ui/assets ui/pane ui/app"
declare -A allowed=(
  [proto]="proto"
  [ssh]="proto ssh"
  [term]="term"
  [daemon/sys]="proto daemon/sys"
  [daemon/pty]="proto daemon/sys daemon/pty"
  [daemon/store]="proto ssh daemon/sys daemon/store"
  [daemon/state]="proto ssh daemon/sys daemon/pty daemon/store daemon/state"
  [daemon/handlers]="$daemon_handling"
  # The daemon's client, below both the server and the window: what it needs of the daemon is
  # the state directory's paths and the platform calls.
  [client]="proto ssh daemon/sys daemon/store client"
  [daemon/server]="$daemon_handling client daemon/server"
  # The command line runs the daemon (server) and measures bare pseudo-terminals (pty).
  [cli]="proto ssh term daemon/sys daemon/pty daemon/store daemon/server client ui cli"
  [ui]="proto ui"
  [ui/kit]="ui/kit"
  [ui/theme]="ui/kit ui/theme"
  [ui/assets]="proto ui/kit ui/theme ui/assets"
  [ui/pane]="proto term ui/kit ui/theme ui/pane"
  # The window reaches the daemon only through the client; of the daemon's own folders it reads
  # the state directory (paths, the cold snapshot, its files) and the platform's error type. It
  # runs its own outside programs (git, curl) with the remote layer's bounded command runner.
  [ui/app]="$window_app"
  [ui/views]="$window_app ui ui/views"
)

# Sets `found` to the table's folder that holds `path` (the longest matching prefix), or "".
folder_of() {
  local path=$1 f
  found=""
  for f in "${!allowed[@]}"; do
    if [[ $path == "$f"/* && ${#f} -gt ${#found} ]]; then found=$f; fi
  done
}

status=0
while IFS= read -r file; do
  folder_of "$file"
  if [[ -z $found ]]; then
    echo "check_layers: $file lies in a folder without a row in the table" >&2
    status=1
  fi
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||')

while IFS=: read -r file target; do
  [[ -e $target ]] || continue # a system or library header
  folder_of "$file"
  own=$found
  [[ -n $own ]] || continue
  folder_of "$target"
  if [[ " ${allowed[$own]} " != *" $found "* ]]; then
    echo "check_layers: $file ($own) includes $target ($found)" >&2
    status=1
  fi
done < <(grep -rE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . |
  sed -E 's|^\./||; s|^([^:]*):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*|\1:\2|')

exit $status
