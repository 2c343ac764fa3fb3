#!/usr/bin/env bash
# Configures the source tree without tests in a folder of its own, builds only the
# office module with the build's strict warnings (reported, not made errors, so that
# each is told apart below), first checking that every one of the module's compile
# commands carries that set. Then fails on any warning located in the UNO
# headers (the generated ones, <build>/labels/libreoffice/uno, or the SDK's), then on
# any warning of the module's own code (the source tree's files it compiles or
# includes): the first says that the SYSTEM includes hide theirs, the second that
# nothing of ours hides behind them.
#   check_uno_headers.sh <source dir> <SDK include dir>
set -uo pipefail
source=$(cd "${1:?source dir}" && pwd)
sdk=${2:?SDK include dir}
fail() { echo "FAIL: $*" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vennamor-uno-headers.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
build="$tmp/build"
generated="$build/labels/libreoffice/uno"

strict="-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast"
strict+=" -Wcast-qual -Wnon-virtual-dtor -Woverloaded-virtual -Wuseless-cast"
cmake -S "$source" -B "$build" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVENNAMOR_WERROR=OFF > "$tmp/configure.log" 2>&1 ||
    { cat "$tmp/configure.log" >&2; fail "configuring without tests failed"; }
# The build gives the module the strict set itself: every compile command of its
# own files has each flag of it.
commands="$build/compile_commands.json"
[ -s "$commands" ] || fail "no compile_commands.json in $build"
module_commands=$(grep -F '"command":' "$commands" | grep -F '/labels/libreoffice/' | grep -F 'vennamor_lo.dir')
[ -n "$module_commands" ] || fail "no compile command of the office module in $commands"
for flag in $strict; do
    lacking=$(grep -vc -- " $flag " <<<"$module_commands")
    [ "$lacking" -eq 0 ] || fail "$lacking compile commands of the module lack $flag"
done
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4
cmake --build "$build" --target vennamor_lo -j"$jobs" > "$tmp/build.log" 2>&1 ||
    { tail -n 60 "$tmp/build.log" >&2; fail "the office module did not build"; }
# The headers were generated where the pattern below looks for them.
ls "$generated"/com/sun/star/uno/*.hpp > /dev/null 2>&1 || fail "no generated headers in $generated"

theirs=$(grep -F ': warning:' "$tmp/build.log" | while IFS= read -r line; do
    case $line in "$generated/"* | "$sdk/"*) echo "$line" ;; esac
done)
if [ -n "$theirs" ]; then
    echo "$theirs" | head -n 20 >&2
    fail "$(grep -c . <<<"$theirs") warnings of the UNO headers in a strict build of the module"
fi
ours=$(grep -F ': warning:' "$tmp/build.log" | while IFS= read -r line; do
    case $line in "$source/"*) echo "$line" ;; esac
done)
if [ -n "$ours" ]; then
    echo "$ours" | head -n 20 >&2
    fail "$(grep -c . <<<"$ours") warnings of the module's own code in a strict build"
fi
# Every warning is one of the two kinds above: a warning located nowhere known
# would slip past both.
others=$(grep -c ': warning:' "$tmp/build.log")
[ "$others" -eq 0 ] || { grep -F ': warning:' "$tmp/build.log" | head -n 20 >&2; fail "$others warnings elsewhere"; }
echo PASS
