#!/usr/bin/env bash
# Installs what is missing, builds wexl and runs it with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release >&2
exec "$root/build/release/wexl" "$@"
