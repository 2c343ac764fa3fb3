#!/usr/bin/env bash
# The display tests' launcher (tests/support/own_display.sh): displays started at
# the same moment are distinct servers, each open to its own cookie only; nothing
# of the caller's desktop reaches the command (a Qt tool inside screenshots the
# launcher's display even when the caller asked for the offscreen platform or has
# a Wayland display); the stand-in browser opener is the one found; the command's
# status comes back; and the server is gone once the command ends or the launcher
# is told to stop.
#   own_display_test.sh <screenshot tool>
set -uo pipefail
shot=$(realpath "${1:?screenshot tool}")
here="$(cd "$(dirname "$0")" && pwd)"
launcher="$here/../support/own_display.sh"
for tool in /usr/bin/xprop:x11-utils /usr/bin/xwininfo:x11-utils; do
  [ -x "${tool%%:*}" ] || { echo "FAIL: ${tool%%:*} is missing (Debian package ${tool#*:})" >&2; exit 1; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vennamor-own-display.XXXXXX") || exit 1
# Every launcher started here carries the mark, and so what it starts.
mark="VENNAMOR_OWN_DISPLAY_TEST=$tmp"
source "$here/../support/processes.sh"
ours() { pids_marked "$mark"; }
cleanup() {
  for p in $(ours); do kill -9 "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A caller's desktop that must not reach the command: another platform, a Wayland
# display, an X display and cookie, a session bus, a scale, and a browser opener.
mkdir -p "$tmp/caller-bin"
printf '#!/bin/sh\necho "$*" >>"%s/caller-browser"\n' "$tmp" >"$tmp/caller-bin/xdg-open"
chmod 755 "$tmp/caller-bin/xdg-open"
caller=(env "$mark" QT_QPA_PLATFORM=offscreen WAYLAND_DISPLAY=wayland-caller DISPLAY=:4711
  XAUTHORITY="$tmp/caller-xauthority" DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/caller-bus"
  QT_SCALE_FACTOR=3 XDG_SESSION_TYPE=wayland PATH="$tmp/caller-bin:$PATH")

# The probe each launcher runs: what it was given, a mark of its own on its root
# window read back after the others had time to write theirs, a screenshot of the
# whole screen by a Qt tool, a client without the cookie, the browser opener.
cat >"$tmp/probe.sh" <<'PROBE'
out="$1"; id="$2"; shot="$3"
{
  echo "display=$DISPLAY"
  echo "platform=${QT_QPA_PLATFORM-}"
  echo "wayland=${WAYLAND_DISPLAY-none}"
  echo "scale=${QT_SCALE_FACTOR-none}"
  echo "xauthority=$XAUTHORITY"
  echo "bus=${DBUS_SESSION_BUS_ADDRESS-none}"
  echo "session=${XDG_SESSION_TYPE-none}"
} >"$out.env"
xprop -root -f _OWN_DISPLAY_PROBE 8s -set _OWN_DISPLAY_PROBE "$id" || exit 11
sleep 2
xprop -root _OWN_DISPLAY_PROBE >"$out.mark" 2>&1 || exit 12
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
"$shot" grab "$root" "$out.png" 2>"$out.shot" || exit 13
XAUTHORITY=/dev/null xprop -root >/dev/null 2>&1 && exit 14
for _ in 1 2 3 4 5 6 7 8 9 10; do xprop -root >/dev/null 2>&1 || exit 15; done
xdg-open "https://opened.example/$id"
exit 0
PROBE

# The width and height of a PNG file, from its header.
png_size() { od -An -j16 -N8 -tu1 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 "x" $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'; }

n=8
pids=()
for i in $(seq 1 "$n"); do
  "${caller[@]}" VENNAMOR_OPENED_URLS="$tmp/p$i.urls" bash "$launcher" --screen 1000x70$i"x24" -- bash "$tmp/probe.sh" "$tmp/p$i" "probe-$i" "$shot" \
    >"$tmp/p$i.log" 2>&1 &
  pids+=($!)
done
displays=()
for i in $(seq 1 "$n"); do
  wait "${pids[$((i - 1))]}"
  rc=$?
  [ "$rc" = 0 ] || { fail "launcher $i: the probe ended with $rc: $(cat "$tmp/p$i.log" "$tmp/p$i.shot" 2>/dev/null)"; continue; }
  env_file="$tmp/p$i.env"
  grep -qxF "platform=xcb" "$env_file" || fail "launcher $i: the platform is not xcb: $(cat "$env_file")"
  for line in wayland=none scale=none session=x11; do
    grep -qxF "$line" "$env_file" || fail "launcher $i: not $line: $(cat "$env_file")"
  done
  ! grep -qE "^display=:4711$|caller" "$env_file" || fail "launcher $i: the caller's desktop came through: $(cat "$env_file")"
  grep -qF "\"probe-$i\"" "$tmp/p$i.mark" || fail "launcher $i: its root window holds another's mark: $(cat "$tmp/p$i.mark")"
  size=$(png_size "$tmp/p$i.png")
  [ "$size" = "1000x70$i" ] || fail "launcher $i: the Qt tool's screenshot is $size, not its display's 1000x70$i"
  [ "$(cat "$tmp/p$i.urls" 2>/dev/null)" = "https://opened.example/probe-$i" ] ||
    fail "launcher $i: the stand-in opener wrote: $(cat "$tmp/p$i.urls" 2>&1)"
  displays+=("$(sed -n 's/^display=//p' "$env_file")")
done
distinct=$(printf '%s\n' "${displays[@]}" | sort -u | wc -l)
[ "$distinct" = "$n" ] || fail "$n launchers started at once got $distinct displays: ${displays[*]}"
[ ! -e "$tmp/caller-browser" ] || fail "the caller's browser opener was run: $(cat "$tmp/caller-browser")"

# The command's status is the launcher's, and the server has ended with it.
for status in 0 1 3 77; do
  env "$mark" bash "$launcher" -- sh -c "exit $status"
  rc=$?
  [ "$rc" = "$status" ] || fail "a command ending with $status: the launcher ended with $rc"
done
[ -z "$(ours)" ] || fail "processes left after the launchers ended: $(ours | tr '\n' ' ')"

# Told to stop while the command runs: the command and the server end too.
env "$mark" bash "$launcher" -- sh -c "echo started >'$tmp/running'; exec sleep 300" &
launcher_pid=$!
for _ in $(seq 1 200); do [ -s "$tmp/running" ] && break; sleep 0.1; done
[ -s "$tmp/running" ] || fail "the long command did not start"
kill -TERM "$launcher_pid"
wait "$launcher_pid"
rc=$?
[ "$rc" -ne 0 ] || fail "the launcher stopped by SIGTERM ended with status 0"
[ -z "$(ours)" ] || fail "processes left after SIGTERM of the launcher: $(ours | tr '\n' ' ')"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo PASS
