#!/usr/bin/env bash
# The start command's build (scripts/build.sh without --tests, as scripts/run.sh
# calls it) in a build folder of its own: it builds the program, its office module
# and its hand pointer and nothing else (no test program, no tool, no benchmark),
# sets up no test, and the program it built answers --version.
#   test_build_program.sh <source dir> <project version>
set -uo pipefail
source=$(cd "${1:?source dir}" && pwd)
version=${2:?project version}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vennamor-build-program.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

VENNAMOR_BUILD_DIR="$tmp/build" bash "$source/scripts/build.sh" >"$tmp/build.log" 2>&1 ||
    { tail -n 30 "$tmp/build.log" >&2; fail "scripts/build.sh failed"; }
built=$(cd "$tmp/build/bin" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
[ "$built" = "HAND-M.CUR libvennamor_lo.so vennamor " ] ||
    fail "the program's build made more or less than the program: $built"
tests=$(ctest --test-dir "$tmp/build" -N 2>/dev/null | sed -n 's/^Total Tests: //p')
[ "${tests:-0}" = 0 ] || fail "the program's build set up $tests tests"
got=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$tmp/build/bin/vennamor" --version 2>&1)
[ "$got" = "vennamor $version" ] || fail "the built program answered --version with: $got"
echo "-- built: $built"
echo PASS
