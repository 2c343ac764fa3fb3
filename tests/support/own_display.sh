#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, and nothing of the caller's
# desktop: the one way every display test gets its display.
#
#   own_display.sh [--screen WxHxD] [--] COMMAND [ARGS...]
#
# The server (Xvfb) picks a free display number itself (-displayfd), so two of these
# started at once never share one; it takes only clients that hold the cookie made
# here, and it does not reset when its last client leaves (a client connecting
# during a reset would be turned away). The command, and everything it starts, gets
# this display and the X11 platform whatever the caller's environment holds: the
# caller's Wayland, X display, cookie, session bus, desktop, input method and Qt
# platform, theme and scaling settings are taken out first. A command that wants
# one of those set (a scale factor) sets it itself: `-- env QT_SCALE_FACTOR=2 CMD`.
# A stand-in xdg-open comes first on the command's PATH, so that nothing run here
# opens a browser; it writes each address it is given, one a line, to the file
# $VENNAMOR_OPENED_URLS (in the display's folder unless the caller names one).
#
# The command's exit status is this script's. The server is ended by its pid when
# the command ends, and on SIGTERM, SIGINT or SIGHUP (the command is ended first).
# The display's folder ($VENNAMOR_DISPLAY_DIR while the command runs) is removed.
set -uo pipefail

screen=1280x1024x24
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screen="${2:?--screen needs WxHxD}"; shift 2 ;;
    --) shift; break ;;
    -*) echo "own_display.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: own_display.sh [--screen WxHxD] [--] COMMAND [ARGS...]" >&2; exit 2; }

for tool in /usr/bin/Xvfb:xvfb /usr/bin/xauth:xauth; do
  [ -x "${tool%%:*}" ] || { echo "FAIL: ${tool%%:*} is missing (Debian package ${tool#*:})" >&2; exit 1; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/vennamor-display.XXXXXX") || exit 1
xvfb_pid="" command_pid=""
end_server() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  fi
  rm -rf "$dir"
}
on_signal() {
  [ -z "$command_pid" ] || kill -TERM "$command_pid" 2>/dev/null
  [ -z "$command_pid" ] || wait "$command_pid" 2>/dev/null
  end_server
  exit 143
}
trap end_server EXIT
trap on_signal TERM INT HUP

# The caller's desktop, taken out before anything here starts.
for name in $(compgen -e); do
  case "$name" in
    DISPLAY | XAUTHORITY | XAUTHLOCALHOSTNAME | WAYLAND_* | XDG_SESSION_* | XDG_CURRENT_DESKTOP | \
      XDG_ACTIVATION_TOKEN | DESKTOP_SESSION | DESKTOP_STARTUP_ID | GNOME_* | KDE_* | GDK_* | GTK_* | \
      DBUS_SESSION_BUS_ADDRESS | AT_SPI_* | XMODIFIERS | XCURSOR_* | SESSION_MANAGER | \
      QT_QPA_* | QT_SCALE_* | QT_SCREEN_* | QT_AUTO_SCREEN_* | QT_ENABLE_HIGHDPI_* | QT_FONT_DPI | \
      QT_USE_PHYSICAL_DPI | QT_DEVICE_PIXEL_RATIO | QT_STYLE_OVERRIDE | QT_WAYLAND_* | QT_XCB_* | \
      QT_IM_MODULE* | QT_ACCESSIBILITY | QT_LINUX_ACCESSIBILITY_ALWAYS_ON)
      unset "$name" ;;
  esac
done

export XAUTHORITY="$dir/xauthority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server takes every cookie of its file whatever display the entry names; the
# clients' entry names the display once it is known.
if ! { : >"$XAUTHORITY" && xauth -q -f "$XAUTHORITY" add :0 . "$cookie"; }; then
  echo "FAIL: cannot write the display's cookie" >&2
  exit 1
fi
Xvfb -displayfd 3 -noreset -nolisten tcp -auth "$XAUTHORITY" -screen 0 "$screen" 3>"$dir/display" \
  >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "FAIL: Xvfb did not start: $(cat "$dir/xvfb.log")" >&2; exit 1; }
  sleep 0.1
done
[ -s "$dir/display" ] || { echo "FAIL: Xvfb named no display within 20 s" >&2; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$dir/display")"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie" || { echo "FAIL: cannot write the display's cookie" >&2; exit 1; }

# No session bus of the caller's: one that does not exist, so that nothing starts
# one on its own either (a test that needs a bus starts its own).
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus"
export QT_QPA_PLATFORM=xcb XDG_SESSION_TYPE=x11 VENNAMOR_DISPLAY_DIR="$dir"
export VENNAMOR_OPENED_URLS="${VENNAMOR_OPENED_URLS:-$dir/opened-urls}"
mkdir "$dir/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"$VENNAMOR_OPENED_URLS"\n' >"$dir/bin/xdg-open"
chmod 755 "$dir/bin/xdg-open"
export PATH="$dir/bin:$PATH"

"$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=""
exit "$status"
