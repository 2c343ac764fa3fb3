#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks what lands where, starts the
# installed program offscreen (with the real office, and with none), and removes
# it again with the uninstall script.
#   test_install.sh <build dir> <source dir>
set -uo pipefail

build=$(cd "${1:?build dir}" && pwd)
source=$(cd "${2:?source dir}" && pwd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vennamor-install.XXXXXX") || exit 1
# The office's command line carries the profile path as a URL; the folder's own
# name has no character that gets escaped there, so it finds our offices.
token="$(basename "$tmp")"
prefix="$tmp/prefix"
moved="$tmp/moved"
started=()

program_log=""   # the output of the program started last, shown when a check fails
fail() {
    if [ -s "$program_log" ]; then
        echo "--- output of the program:" >&2
        cat "$program_log" >&2
    fi
    echo "FAIL: $*" >&2
    exit 1
}
note() { echo "-- $*"; }

# cmake --install writes its manifest into the build folder; keep the one a real
# install left there, so that its uninstall still works after this test.
manifest="$build/install_manifest.txt"
if [ -e "$manifest" ]; then cp -p "$manifest" "$tmp/manifest.saved"; fi

cleanup() {
    for pid in "${started[@]}"; do
        kill -KILL "$pid" 2>/dev/null
    done
    for pid in $(pids_with "$token/"); do
        kill -KILL "$pid" 2>/dev/null
    done
    if [ -e "$tmp/manifest.saved" ]; then
        cp -p "$tmp/manifest.saved" "$manifest"
    elif [ -e "$tmp/manifest.ours" ]; then
        rm -f "$manifest"
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../support/processes.sh"

# --- Install -----------------------------------------------------------------

cmake --install "$build" --prefix "$prefix" > "$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
cp "$manifest" "$tmp/manifest.ours"

expect_file() {  # <path under the prefix> [x]
    local f="$prefix/$1"
    [ -f "$f" ] || fail "$1 was not installed"
    [ -s "$f" ] || fail "$1 is empty"
    if [ "${2:-}" = x ]; then
        [ -x "$f" ] || fail "$1 is not executable"
    fi
}
expect_file bin/vennamor x
expect_file lib/vennamor/vennamor x
expect_file lib/vennamor/libvennamor_lo.so
expect_file lib/vennamor/HAND-M.CUR
expect_file share/applications/example.karvento.Vennamor.desktop
expect_file share/metainfo/example.karvento.Vennamor.metainfo.xml
expect_file share/man/man1/vennamor.1
cmp -s "$source/resources/HAND-M.CUR" "$prefix/lib/vennamor/HAND-M.CUR" ||
    fail "the installed HAND-M.CUR differs from resources/HAND-M.CUR"

# Each size folder must hold the picture of its own size.
png_size() {
    od -An -tu1 -j16 -N8 "$1" |
        awk '{ printf "%dx%d", $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}
for size in 16 24 32 48 64 128 256; do
    icon="share/icons/hicolor/${size}x${size}/apps/vennamor.png"
    expect_file "$icon"
    [ "$(od -An -c -j1 -N3 "$prefix/$icon" | tr -d ' ')" = PNG ] || fail "$icon is not a PNG file"
    got=$(png_size "$prefix/$icon")
    [ "$got" = "${size}x${size}" ] || fail "$icon is $got pixels, not ${size}x${size}"
done
svg="share/icons/hicolor/scalable/apps/vennamor.svg"
expect_file "$svg"
grep -q '<svg' "$prefix/$svg" || fail "$svg is not an SVG file"
cmp -s "$source/resources/icons/vennamor.svg" "$prefix/$svg" || fail "the installed $svg differs from resources/icons/vennamor.svg"
note "files in place"

# --- Nothing points back into the build or the source tree --------------------

for elf in lib/vennamor/vennamor lib/vennamor/libvennamor_lo.so; do
    paths=$(readelf -d "$prefix/$elf" | grep -E '\((RPATH|RUNPATH)\)') || paths=""
    case $paths in
        *"$build"* | *"$source"*) fail "$elf has a run path into the build: $paths" ;;
    esac
    echo "   $elf: ${paths:-no run path}"
done
readelf -d "$prefix/lib/vennamor/libvennamor_lo.so" | grep -E '\((RPATH|RUNPATH)\)' |
    grep -q '/usr/lib/libreoffice/program' ||
    fail "the office module lost the run path to LibreOffice's program folder"
for text in bin/vennamor share/applications/example.karvento.Vennamor.desktop; do
    if grep -qF -e "$build" -e "$source" "$prefix/$text"; then
        fail "$text names the build or source folder"
    fi
done

# --- The menu entry -------------------------------------------------------------

desktop="$prefix/share/applications/example.karvento.Vennamor.desktop"
command -v desktop-file-validate > /dev/null ||
    fail "desktop-file-validate is missing (package desktop-file-utils; run scripts/install-deps.sh --tests)"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
for line in 'Type=Application' 'Name=Vennamor' 'Exec=vennamor' 'Icon=vennamor'; do
    grep -qxF "$line" "$desktop" || fail "the menu entry lacks the line $line"
done
grep -qE '^Comment=.+' "$desktop" || fail "the menu entry has no Comment"
grep -qE '^Categories=(.*;)?Office;' "$desktop" || fail "the menu entry is not in the Office category"
note "menu entry valid"

# --- Starting the installed program -----------------------------------------------

# Moved elsewhere and started through a link on PATH, as the menu's Exec=vennamor
# does: the command must find the program from where it really lies.
mv "$prefix" "$moved"
program="$moved/lib/vennamor/vennamor"
mkdir -p "$tmp/links"
ln -s "$moved/bin/vennamor" "$tmp/links/vennamor"
# No browser from the program's start (see stand_in_opener).
stand_in_opener "$tmp/links" || fail "cannot make the stand-in browser opener"

# start <name> <extra env...>: starts `vennamor` with its own settings, cache and
# temporary folder under $tmp/<name>; sets $pid.
start() {
    local name=$1
    shift
    mkdir -p "$tmp/$name/config" "$tmp/$name/cache" "$tmp/$name/temp"
    chmod 700 "$tmp/$name"   # also its XDG_RUNTIME_DIR, which Qt wants private
    (
        cd "$tmp/$name" || exit 1
        exec env -u VENNAMOR_SOFFICE PATH="$tmp/links:$PATH" QT_QPA_PLATFORM=offscreen \
            TEMP="$tmp/$name/temp" XDG_CONFIG_HOME="$tmp/$name/config" \
            XDG_CACHE_HOME="$tmp/$name/cache" XDG_RUNTIME_DIR="$tmp/$name" "$@" \
            vennamor > "$tmp/$name/output.log" 2>&1
    ) &
    pid=$!
    started+=("$pid")
    program_log="$tmp/$name/output.log"
    # The command execs the program, so the process we started becomes it.
    wait_for 10 "the vennamor command to become $program" runs "$pid" "$program"
}

still_running() {  # <name>
    alive "$pid" && return 0
    fail "the program of the '$1' start ended by itself"
}

settings_written() {  # <name>
    local key
    still_running "$1"
    for key in Text1 Text2 Text3 Text4 Text5; do
        grep -q "^$key=" "$tmp/$1/config/Karvento.conf" 2>/dev/null || return 1
    done
}

no_office_of() {  # <name>
    [ -z "$(pids_with "$token/$1/cache/Karvento/Vennamor")" ]
}

offices_of() {  # <name>: how many soffice.bin run with a profile of its
    count_offices_with "$token/$1/cache/Karvento/Vennamor"
}

first_profile_made() {  # <name>: profile-1's folder, named with its key, has its user part
    compgen -G "$tmp/$1/cache/Karvento/Vennamor/profile-1-*/user" >/dev/null
}

spares_up() {  # <name>: the check's office waits as the one spare
    still_running "$1"
    first_profile_made "$1" || return 1
    [ "$(offices_of "$1")" -eq 1 ] || return 1
    # Each office has its guard, a fork of the program, and nothing else runs it.
    [ "$(pids_running "$program" | grep -cvx "$pid")" -eq 1 ]
}

stop() {  # <name>
    kill -TERM "$pid"
    wait_for 15 "the '$1' program to end on SIGTERM" ended "$pid"
    wait "$pid" 2>/dev/null
    # The offices' guards end them the moment the program has gone, not before.
    wait_for 10 "the offices of the '$1' start to end with the program" no_office_of "$1"
    wait_for 10 "every process of the installed program to end with it" none_running "$program"
}

# With the real office: the start-up check starts one office, which then waits as
# a spare with a second one, and the main window is shown and the program waits
# for the user.
start office
wait_for 60 "the settings file to hold the five defaults" settings_written office
wait_for 120 "the start-up check's office to wait as the spare" spares_up office
# The same guard a while later: no spare was ended (an office restarting its
# new profile is briefly absent, its guard is not).
guards=$(pids_running "$program" | grep -vx "$pid" | sort)
sleep 1
[ "$(pids_running "$program" | grep -vx "$pid" | sort)" = "$guards" ] ||
    fail "the spares did not stay up while the program waits"
wait_for 30 "the spare to be up again" spares_up office
grep -qF "$moved/lib/vennamor/libvennamor_lo.so" "/proc/$pid/maps" ||
    fail "the program did not load the office module from its own folder"
stop office
note "started with the office, checked it, kept it as the spare, stayed up, ended on SIGTERM with it"

# Without an office the program gives its advice in a modal box, which nobody
# answers here: it must have restored the settings and be waiting in that box.
start advice VENNAMOR_SOFFICE=/nonexistent
wait_for 60 "the settings file to hold the five defaults (no office)" settings_written advice
sleep 1
still_running advice
no_office_of advice && ! first_profile_made advice ||
    fail "an office was started though VENNAMOR_SOFFICE names none"
stop advice
note "started without an office, waited in its advice"

# --- Removing it -------------------------------------------------------------------

mv "$moved" "$prefix"
sh "$source/packaging/uninstall.sh" "$tmp/manifest.ours" > "$tmp/uninstall.log" 2>&1 ||
    { cat "$tmp/uninstall.log" >&2; fail "the uninstall script failed"; }
left=$(find "$prefix" ! -type d)
[ -z "$left" ] || fail "files left after uninstalling: $left"
[ ! -e "$prefix/lib/vennamor" ] || fail "the program's folder is left after uninstalling"
note "uninstalled"
echo "PASS"
