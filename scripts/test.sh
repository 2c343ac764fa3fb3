#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds, and runs all the tests.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
# Office tests lock one resource, so they run one after the other; the rest in
# parallel.
ctest --test-dir "${VENNAMOR_BUILD_DIR:-$here/build}" --output-on-failure -j"$(nproc)" "$@"
