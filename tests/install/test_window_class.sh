#!/usr/bin/env bash
# The menu entry and the program's window agree on a real X display: the window's
# class (WM_CLASS), by which docks and task bars find the window's menu entry, is
# the entry's StartupWMClass; and the program ends a start announced the way a
# launcher of an entry with StartupNotify=true announces it (DESKTOP_STARTUP_ID)
# with a startup message on the root window, so the desktop's busy feedback ends
# once the window shows.
# The program starts with the real office, on a virtual display of the test's own.
#   test_window_class.sh <program> <desktop entry>
set -uo pipefail

for tool in /usr/bin/xprop:x11-utils /usr/bin/xev:x11-utils \
    /usr/bin/xdotool:xdotool; do
    [ -x "${tool%%:*}" ] || { echo "FAIL: ${tool%%:*} is missing (Debian package ${tool#*:})" >&2; exit 1; }
done

# On a display of the test's own (see tests/support/own_display.sh).
if [ -z "${VENNAMOR_WINDOW_CLASS_INNER:-}" ]; then
    export VENNAMOR_WINDOW_CLASS_INNER=1
    exec bash "$(dirname "${BASH_SOURCE[0]}")/../support/own_display.sh" -- bash "$0" "$@"
fi

program=$(realpath "${1:?program}")
entry=${2:?desktop entry}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vennamor-window-class.XXXXXX") || exit 1
app_pid=""
xev_pid=""
# The program and the offices it starts carry this mark in their environment.
mark="VENNAMOR_WINDOW_CLASS_RUN=$tmp"
cleanup() {
    local d
    [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null
    [ -z "$xev_pid" ] || kill "$xev_pid" 2>/dev/null
    for d in /proc/[0-9]*; do
        tr '\0' '\n' 2>/dev/null <"$d/environ" | grep -qxF -- "$mark" && kill -9 "${d#/proc/}" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -s "$tmp/program.log" ] && { echo "--- the program's output:" >&2; tail -n 30 "$tmp/program.log" >&2; }
    exit 1
}

[ -f "$entry" ] || fail "no menu entry at $entry"
grep -qxF 'StartupNotify=true' "$entry" || fail "the menu entry does not ask for startup notification"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wm_class" ] || fail "the menu entry names no StartupWMClass"

# Startup messages go to the root window as client messages; xev shows them. It
# listens once a property change of the test's own has reached it.
xev -root -event property >"$tmp/root-events" 2>&1 &
xev_pid=$!
xprop -root -f _VENNAMOR_WINDOW_CLASS_TEST 8s -set _VENNAMOR_WINDOW_CLASS_TEST listening
for _ in $(seq 1 80); do
    grep -q '_VENNAMOR_WINDOW_CLASS_TEST' "$tmp/root-events" && break
    kill -0 "$xev_pid" 2>/dev/null || fail "xev ended: $(cat "$tmp/root-events")"
    xprop -root -f _VENNAMOR_WINDOW_CLASS_TEST 8s -set _VENNAMOR_WINDOW_CLASS_TEST listening
    sleep 0.25
done
grep -q '_VENNAMOR_WINDOW_CLASS_TEST' "$tmp/root-events" || fail "xev does not report the root window's events"

mkdir -p "$tmp/temp" "$tmp/config" "$tmp/cache" "$tmp/runtime"
chmod 700 "$tmp/runtime"
startup_id="vennamor-window-class-$$_TIME0"
env "$mark" QT_QPA_PLATFORM=xcb VENNAMOR_SPARE_OFFICES=0 DESKTOP_STARTUP_ID="$startup_id" \
    TEMP="$tmp/temp" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" \
    XDG_RUNTIME_DIR="$tmp/runtime" "$program" >"$tmp/program.log" 2>&1 &
app_pid=$!

# The main window, once the start-up check has found an office.
window=""
for _ in $(seq 1 240); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its window showed"
    window=$(xdotool search --onlyvisible --pid "$app_pid" --name '^Vennamor$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.25
done
[ -n "$window" ] || fail "no window named Vennamor within 60 s"

# WM_CLASS(STRING) = "instance", "class"
got=$(xprop -id "$window" WM_CLASS) || fail "xprop cannot read the window's WM_CLASS"
class=$(sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p' <<<"$got")
[ -n "$class" ] || fail "the window has no class: $got"
[ "$class" = "$wm_class" ] ||
    fail "the window's class is \"$class\" but the menu entry $(basename "$entry") says StartupWMClass=$wm_class"
echo "-- the window's class $class is the menu entry's StartupWMClass"

startup_message() { grep -q '(_NET_STARTUP_INFO_BEGIN)' "$tmp/root-events"; }
for _ in $(seq 1 40); do
    startup_message && break
    sleep 0.25
done
startup_message || fail "the program sent no startup message for the launcher's startup id"
echo "-- the program ends the launcher's startup notification"
echo PASS
