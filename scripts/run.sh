#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and starts Vennamor.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
exec "${VENNAMOR_BUILD_DIR:-$here/build}/bin/vennamor" "$@"
