#!/usr/bin/env bash
# Configures and builds Vennamor in build/ (or $VENNAMOR_BUILD_DIR); a warning of
# the program's own code fails it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VENNAMOR_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVENNAMOR_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
