#!/usr/bin/env bash
# Configures and builds Vennamor in build/ (or $VENNAMOR_BUILD_DIR); a warning of
# the program's own code fails it.
#   build.sh           the program alone: its command, its office module and what
#                      it finds beside itself (what scripts/run.sh and an install
#                      need); a build folder already set up with the tests keeps
#                      them, and only the program is brought up to date
#   build.sh --tests   the program, every test, its tools and the benchmarks (what
#                      scripts/test.sh needs)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VENNAMOR_BUILD_DIR:-$here/build}"
tests=false
for arg in "$@"; do
  case $arg in
    --tests) tests=true ;;
    *) echo "build.sh: unknown argument $arg" >&2; exit 2 ;;
  esac
done
if $tests; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVENNAMOR_WERROR=ON -DBUILD_TESTING=ON >/dev/null
  cmake --build "$build" -j"$(nproc)"
elif [ -f "$build/CMakeCache.txt" ] && grep -qxE 'BUILD_TESTING:BOOL=(ON|TRUE|1|YES)' "$build/CMakeCache.txt"; then
  cmake -S "$here" -B "$build" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target vennamor vennamor_lo
else
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVENNAMOR_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)"
fi
