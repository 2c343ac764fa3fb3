#!/usr/bin/env bash
# What a screen reader is told of both windows, through the real AT-SPI tree: the
# test starts its own X display, its own D-Bus session bus and accessibility bus
# (with its registry), runs the program with its office, makes the sample sheet
# with real key presses, and reads the tree with pyatspi at each window. It ends
# only what it started, by pid.
#
#   atspi_test.sh PROGRAM
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
need() { [ -e "$1" ] || { echo "FAIL: $1 is missing (Debian package $2)" >&2; exit 1; }; }
need /usr/bin/Xvfb xvfb
need /usr/bin/xdotool xdotool
need /usr/bin/dbus-daemon dbus-daemon
need /usr/libexec/at-spi-bus-launcher at-spi2-core
need /usr/lib/python3/dist-packages/pyatspi python3-pyatspi
need /usr/bin/dbus-send dbus-bin

# On a display of the test's own, with nothing of the caller's desktop (its
# platform, buses, accessibility settings).
if [ -z "${VENNAMOR_ATSPI_INNER:-}" ]; then
  export VENNAMOR_ATSPI_INNER=1
  exec bash "$here/../support/own_display.sh" -- bash "$0" "$@"
fi

root="$(mktemp -d "${TMPDIR:-/tmp}/vennamor-atspi.XXXXXX")"
export TEMP="$root/temp" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
export HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" XDG_DATA_HOME="$root/data"
mkdir -p "$TEMP" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
bus_pid="" launcher_pid="" app_pid="" passed=0
run_mark="VENNAMOR_ATSPI_RUN=$root"

# The program's offices carry the mark in their environment.
source "$here/../support/processes.sh"
own_processes() { pids_marked "$run_mark"; }
cleanup() {
  for p in $app_pid $(own_processes) $launcher_pid $bus_pid; do kill "$p" 2>/dev/null || true; done
  for p in $app_pid $launcher_pid $bus_pid; do wait "$p" 2>/dev/null || true; done
  for p in $(own_processes); do kill -9 "$p" 2>/dev/null || true; done
  if [ "$passed" = 1 ]; then rm -rf "$root"; else echo "The test's files are kept in $root" >&2; fi
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -s "$root/program.log" ] && tail -n 30 "$root/program.log" >&2; exit 1; }

# The session bus of the test's own; the accessibility bus launcher registers on it
# and starts the accessibility bus and its registry.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$root/session-bus" --print-address=3 \
  3>"$root/bus-address" &
bus_pid=$!
wait_for 20 "the session bus" test -s "$root/bus-address"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$root/session-bus"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$root/launcher.log" 2>&1 &
launcher_pid=$!
# Asked without starting it: the session bus would start a launcher of its own.
a11y_bus_up() {
  dbus-send --session --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}
wait_for 20 "the accessibility bus" a11y_bus_up

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
env "$run_mark" "$program" >"$root/program.log" 2>&1 &
app_pid=$!

# The system's Python, whose modules the Debian packages install.
tree() { /usr/bin/python3 "$here/atspi_tree.py" "$1" >"$root/tree-$1.txt" 2>&1; }
wait_for 60 "the main window in the accessible tree" tree main
cat "$root/tree-main.txt"
main="$(xdotool search --sync --onlyvisible --pid "$app_pid" --name '^Vennamor$' | head -n 1)"
xdotool windowfocus --sync "$main"
# "Load Sample/Example Data", then "Start Creating Template", from the keyboard.
xdotool key --window "$main" Tab Tab Tab Tab Tab Tab Tab Return shift+Tab shift+Tab Return
wait_for 120 "the preview in the accessible tree" tree preview
cat "$root/tree-preview.txt"
# "Save as PDF..." from the page's menu: its save dialog offers the labels.
preview="$(xdotool search --sync --onlyvisible --pid "$app_pid" --name '^Vennamor$' | head -n 1)"
xdotool windowfocus --sync "$preview"
windows() { xdotool search --onlyvisible --pid "$app_pid" '' 2>/dev/null | wc -l; }
before="$(windows)"
menu_shown() { [ "$(windows)" -gt "$before" ]; }
xdotool mousemove --window "$preview" 100 100 click 3
wait_for 20 "the page's menu" menu_shown
xdotool key Down Down Return
wait_for 60 "the PDF save dialog in the accessible tree" tree pdf
cat "$root/tree-pdf.txt"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
passed=1
echo "PASS"
