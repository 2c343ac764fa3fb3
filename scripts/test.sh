#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds, and runs all the tests.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh" --tests
bash "$here/scripts/build.sh" --tests
# As many tests at once as there are cores; the office tests too, each with its
# own offices (tests/CMakeLists.txt says which tests take more of the machine).
ctest --test-dir "${VENNAMOR_BUILD_DIR:-$here/build}" --output-on-failure -j"$(nproc)" "$@"
