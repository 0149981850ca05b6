#!/usr/bin/env bash
# Installs what is missing, builds with sanitizers and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh" tests
"$root/scripts/build.sh" test
cd "$root/build/test"
# Twice as many tests as cores: much of a test's time is spent waiting on the daemons, servers
# and windows it starts, and the tests wait for their conditions, not for fixed times.
jobs=${WEXL_JOBS:-$(( 2 * $(nproc) ))}
ctest --output-on-failure -j "$jobs" --timeout 600
