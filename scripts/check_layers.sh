#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. Each folder of src/ lists
# the folders it may include; a folder missing from the table fails too, so a new one gets a row.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/src"

daemon_base="proto ssh daemon/sys daemon/pty daemon/store daemon/state daemon/handlers daemon/server"
declare -A allowed=(
  [proto]="proto"
  [ssh]="proto ssh"
  [term]="term"
  [daemon/sys]="proto daemon/sys"
  [daemon/pty]="proto daemon/sys daemon/pty"
  [daemon/store]="proto ssh daemon/sys daemon/store"
  [daemon/state]="proto ssh daemon/sys daemon/pty daemon/store daemon/state"
  [daemon/handlers]="proto ssh daemon/sys daemon/pty daemon/store daemon/state daemon/handlers"
  [daemon/server]="$daemon_base"
  [cli]="$daemon_base term ui cli"
  [ui]="proto ui"
  [ui/kit]="ui/kit"
  [ui/theme]="ui/kit ui/theme"
  [ui/assets]="proto ui/kit ui/theme ui/assets"
  [ui/pane]="proto term ui/kit ui/theme ui/pane"
  [ui/app]="$daemon_base term ui/kit ui/theme ui/assets ui/pane ui/app"
  [ui/settings]="$daemon_base term ui/kit ui/theme ui/assets ui/pane ui/app ui/settings"
  [ui/views]="$daemon_base term ui ui/kit ui/theme ui/assets ui/pane ui/app ui/settings ui/views"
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
