#!/usr/bin/env bash
# Configures and builds one flavour: "release" (the program) or "test" (sanitizers, tests).
set -euo pipefail
flavour=${1:?usage: build.sh release|test}
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build/$flavour"

# Checkouts in other directories share compiled objects: paths are hashed relative to the root.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

args=(-G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
case "$flavour" in
  # The program and its window module, without the tests.
  # Line tables only: enough for a backtrace, and full debug information costs a sixth more
  # compile time.
  release) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXL_TESTS=OFF
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG") targets=(--target wexl) ;;
  # Line tables are enough for sanitizer reports and keep compiling and linking fast.
  test) args+=(-DCMAKE_BUILD_TYPE=Debug -DWEXL_TESTS=ON -DWEXL_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1)
    targets=() ;;
  *) echo "build.sh: unknown flavour $flavour" >&2; exit 2 ;;
esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" "${args[@]}" >/dev/null
fi
jobs=${WEXL_JOBS:-$(nproc)}
cmake --build "$dir" -j "$jobs" "${targets[@]}"
