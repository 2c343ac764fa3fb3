#!/usr/bin/env bash
# The command line of the built program: --help and --version answer on standard
# output with no display at all, a wrong option or an argument gives the usage on
# standard error and status 2; none of them starts an office or the start-up (an
# office named by VENNAMOR_SOFFICE would leave a mark, the start-up writes the
# settings).
#   test_cmdline.sh <program> <project version>
set -uo pipefail
program=${1:?program}
version=${2:?version}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vennamor-cmdline.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

printf '#!/bin/sh\ntouch "%s/office-started"\nexit 1\n' "$tmp" > "$tmp/soffice"
chmod +x "$tmp/soffice"

# run <platform or -> <args...>: sets rc, out, err. The deadline only keeps a
# program that went on to its window from hanging the test.
run() {
    local platform=$1
    shift
    rm -rf "${tmp:?}/home" && mkdir -p "$tmp/home/config" "$tmp/home/cache" "$tmp/home/temp"
    chmod 700 "$tmp/home"
    local -a env=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
        VENNAMOR_SOFFICE="$tmp/soffice" TEMP="$tmp/home/temp"
        XDG_CONFIG_HOME="$tmp/home/config" XDG_CACHE_HOME="$tmp/home/cache"
        XDG_RUNTIME_DIR="$tmp/home")
    [ "$platform" = - ] || env+=(QT_QPA_PLATFORM="$platform")
    timeout -k 5 60 "${env[@]}" "$program" "$@" > "$tmp/out" 2> "$tmp/err"
    rc=$?
    out=$(cat "$tmp/out")
    err=$(cat "$tmp/err")
}

started_nothing() {  # <case>
    [ ! -e "$tmp/office-started" ] || fail "$1: an office was started"
    [ -z "$(ls -A "$tmp/home/config")" ] || fail "$1: the start-up ran (settings written)"
    rm -f "$tmp/office-started"
}

usage_re='^Usage: vennamor \[options\]'

# platform | arguments | status | what standard output holds (a regular expression,
# empty: nothing) | what standard error holds (likewise)
cases=(
    "-|--help|0|$usage_re|"
    "-|-h|0|$usage_re|"
    "-|--version|0|^vennamor $version\$|"
    "-|-v|0|^vennamor $version\$|"
    "-|-platform offscreen --version|0|^vennamor $version\$|"
    "-|--bogus|2||^vennamor: Unknown option 'bogus'"
    "offscreen|--bogus|2||^vennamor: Unknown option 'bogus'"
    "offscreen|some-file.doc|2||^vennamor: Unexpected argument 'some-file.doc'"
)
for c in "${cases[@]}"; do
    IFS='|' read -r platform args status out_re err_re <<<"$c"
    # shellcheck disable=SC2086
    run "$platform" $args
    what="vennamor $args (QT_QPA_PLATFORM=$platform)"
    [ "$rc" -eq "$status" ] || fail "$what: exit $rc, not $status; stderr: $err"
    if [ -n "$out_re" ]; then
        grep -qE "$out_re" <<<"$out" || fail "$what: standard output lacks /$out_re/: $out"
    else
        [ -z "$out" ] || fail "$what: wrote to standard output: $out"
    fi
    if [ -n "$err_re" ]; then
        grep -qE "$err_re" <<<"$err" || fail "$what: standard error lacks /$err_re/: $err"
        grep -qE "$usage_re" <<<"$err" || fail "$what: no usage on standard error: $err"
    else
        [ -z "$err" ] || fail "$what: wrote to standard error: $err"
    fi
    started_nothing "$what"
done
# The help names both options.
run - --help
for o in --help --version; do
    grep -qe "$o" <<<"$out" || fail "--help does not name $o"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo PASS
