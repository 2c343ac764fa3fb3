#!/usr/bin/env bash
# Sets up what the program needs on a fresh Debian 12 machine, builds the program
# alone (no tests) and starts it. scripts/test.sh adds what the tests need.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
exec "${VENNAMOR_BUILD_DIR:-$here/build}/bin/vennamor" "$@"
