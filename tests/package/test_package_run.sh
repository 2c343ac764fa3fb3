#!/usr/bin/env bash
# Unpacks the package that test_package_build left into a temporary root and
# starts its program offscreen as a user would start the installed one: with the
# real office, the start-up check starts an office, which then waits as one of the
# two spares, the main window stays up, and SIGTERM ends it leaving no office behind. Its command also answers
# --version with the project's version.
#   test_package_run.sh <package folder> <project version>
set -uo pipefail
dir=$(cd "${1:?package folder}" && pwd)
version=${2:?project version}
deb="$dir/vennamor_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vennamor-package-run.XXXXXX") || exit 1
# The office's command line carries the profile path as a URL; the folder's own
# name has no character that gets escaped there, so it finds our offices.
token="$(basename "$tmp")"
root="$tmp/root"
pid=""
log="$tmp/home/output.log"

fail() {
    if [ -s "$log" ]; then
        echo "--- output of the program:" >&2
        cat "$log" >&2
    fi
    echo "FAIL: $*" >&2
    exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/../support/processes.sh"

cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    for p in $(pids_with "$token/"); do
        kill -KILL "$p" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

[ -f "$deb" ] || fail "no package $deb (test_package_build makes it)"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
command="$root/usr/bin/vennamor"
program="$root/usr/lib/vennamor/vennamor"

home="$tmp/home"
mkdir -p "$home/config" "$home/cache" "$home/temp"
chmod 700 "$home"   # also its XDG_RUNTIME_DIR, which Qt wants private
# No browser from the program's start (see stand_in_opener).
stand_in_opener "$tmp/bin" || fail "cannot make the stand-in browser opener"
user_env=(env -u VENNAMOR_SOFFICE PATH="$tmp/bin:$PATH" QT_QPA_PLATFORM=offscreen TEMP="$home/temp"
    XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home")

got=$("${user_env[@]}" "$command" --version 2>&1) || fail "vennamor --version failed: $got"
[ "$got" = "vennamor $version" ] || fail "vennamor --version answered '$got', not 'vennamor $version'"
[ -z "$(ls -A "$home/cache")" ] || fail "vennamor --version started an office"
echo "-- --version: $got"

(cd "$home" && exec "${user_env[@]}" "$command" > "$log" 2>&1) &
pid=$!
# The command execs the program, so the process we started becomes it.
wait_for 10 "the command to become $program" runs "$pid" "$program"

still_running() { alive "$pid" || fail "the program ended by itself"; }
settings_written() {
    local key
    still_running
    for key in Text1 Text2 Text3 Text4 Text5; do
        grep -q "^$key=" "$home/config/Karvento.conf" 2>/dev/null || return 1
    done
}
no_office() { [ -z "$(pids_with "$token/home/cache/Karvento/Vennamor")" ]; }
offices() {  # how many soffice.bin run with a profile of the program's
    count_offices_with "$token/home/cache/Karvento/Vennamor"
}
spares_up() {  # the check's office waits as the one spare
    still_running
    # profile-1 is named with its key.
    compgen -G "$home/cache/Karvento/Vennamor/profile-1-*/user" >/dev/null || return 1
    [ "$(offices)" -eq 1 ] || return 1
    # Each office has its guard, a fork of the program, and nothing else runs it.
    [ "$(pids_running "$program" | grep -cvx "$pid")" -eq 1 ]
}

wait_for 60 "the settings file to hold the five defaults" settings_written
wait_for 120 "the start-up check's office to wait as the spare" spares_up
still_running
grep -qF "$root/usr/lib/vennamor/libvennamor_lo.so" "/proc/$pid/maps" ||
    fail "the program did not load the packaged office module"
echo "-- started with the office, checked it, kept it as the spare, stayed up"

kill -TERM "$pid"
wait_for 15 "the program to end on SIGTERM" ended "$pid"
wait "$pid" 2>/dev/null
# The offices' guards end them the moment the program has gone, not before.
wait_for 10 "the offices to end with the program" no_office
wait_for 10 "every process of the packaged program to end with it" none_running "$program"
pid=""
echo "-- ended on SIGTERM, no office left"
echo PASS
