#!/usr/bin/env bash
# Installs what is missing, builds with sanitizers and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh" tests
"$root/scripts/build.sh" test
cd "$root/build/test"
jobs=${WEXL_JOBS:-$(nproc)}
ctest --output-on-failure -j "$jobs" --timeout 600
