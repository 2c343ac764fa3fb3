#!/usr/bin/env bash
# The program natively on Wayland, under a compositor of the test's own (sway,
# headless), with real keys (wtype) and a real pointer (a virtual pointer of the
# compositor's seat) and the compositor's screenshots (grim): type the five values,
# Enter on Start, the preview inside the output with the typed values and its
# activation asked for, drag, wheel, keys, save through Qt's file dialog, the
# page's menu saving a PDF; the output set to scale 2 and back while the preview
# shows; a new sheet at scale 2: the preview inside the output and its page drawn
# for the finer pixels; close, and the program and its offices end. Nothing calls
# X: the program's DISPLAY names a listener of the test's that counts its callers.
#
#   wayland_test.sh --program PROGRAM --pointer TOOL --checks TOOL --shot TOOL
#
# Exit status 77 (skipped) only when no compositor can start here.
set -euo pipefail

here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/../support/program_run.sh"
source "$here/compositor.sh"
need /usr/bin/sway sway
need /usr/bin/swaymsg sway
need /usr/bin/grim grim
need /usr/bin/wtype wtype
need /usr/bin/antiword antiword
need /usr/bin/pdftotext poppler-utils
need /usr/bin/python3 python3
need /usr/bin/xdpyinfo x11-utils
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null \
  || { echo "FAIL: Qt's Wayland platform is missing (Debian package qt6-wayland)" >&2; exit 1; }

program="" pointer_tool="" checks="" shot_tool=""
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program="$2"; shift 2 ;;
    --pointer) pointer_tool="$2"; shift 2 ;;
    --checks) checks="$2"; shift 2 ;;
    --shot) shot_tool="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ -x "$program" ] && [ -x "$pointer_tool" ] && [ -x "$checks" ] && [ -x "$shot_tool" ] \
  || { echo "usage: $0 --program P --pointer TOOL --checks TOOL --shot TOOL" >&2; exit 2; }
# The program starts in a folder of the test's: by its full path.
program="$(realpath "$program")"

# Nothing of the caller's display session reaches any tool of the test.
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET SWAYSOCK QT_QPA_PLATFORM QT_SCALE_FACTOR XDG_SESSION_TYPE

x_pid=""
start_run vennamor-wayland VENNAMOR_WAYLAND_RUN
stop_services() {
  compositor_stop
  if [ -n "$x_pid" ]; then kill "$x_pid" 2>/dev/null || true; wait "$x_pid" 2>/dev/null || true; fi
}

program_output() {
  echo "--- the program's output (without the protocol's):"
  grep -v '^\[' "$root/program.log" | tail -n 40 || true
}

# The compositor's windows of the program, one "x y width height focused app_id
# title" a line, in the output's logical pixels; and the output's "width height".
windows() {
  swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(n):
    if n.get("pid") == int(sys.argv[1]) and n.get("type") in ("con", "floating_con"):
        r = n["rect"]
        print(r["x"], r["y"], r["width"], r["height"], int(bool(n.get("focused"))), n.get("app_id"), n.get("name") or "")
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))' "$app_pid"
}
output_size() {
  swaymsg -t get_outputs 2>/dev/null | python3 -c '
import json, sys
o = [o for o in json.load(sys.stdin) if o["name"] == "HEADLESS-1"][0]
print(o["rect"]["width"], o["rect"]["height"], o["scale"])'
}

# window_named TITLE [W H]: prints "x y w h focused" of the program's window of that
# title (and size).
window_named() {
  windows | awk -v t="$1" -v w="${2:-}" -v h="${3:-}" '{ title = $0; for (i = 1; i <= 6; i++) sub(/^[^ ]+ /, "", title) }
    title == t && (w == "" || ($3 == w && $4 == h)) { print $1, $2, $3, $4, $5; exit }'
}
window_shown() { [ -n "$(window_named "$@")" ]; }
window_gone() { ! window_shown "$@"; }
window_focused() { [ "$(window_named "$@" | awk '{ print $5 }')" = 1 ]; }

error_box() { window_named "Application Error"; }

# keys ARGS...: one wtype invocation. Each makes a new virtual keyboard, and the
# keys it sends before the compositor has handed the client that keyboard's keymap
# are lost (under load, more than the first): a harmless key, a pause, then ours.
keys() { wtype -k Shift_L -s 400 "$@"; }

# pointer WORD...: the virtual pointer, in the output's logical pixels.
pointer() {
  local w h _
  read -r w h _ < <(output_size)
  "$pointer_tool" "$w" "$h" "$@"
}

# grab_shot "X Y W H" FILE: the compositor's screenshot of that part of the output.
grab_shot() {
  local x y w h
  read -r x y w h _ <<<"$1"
  grim -g "$x,$y ${w}x$h" "$2"
}

# inside "X Y W H" OUT_W OUT_H: the window lies wholly inside the output.
inside() {
  local x y w h
  read -r x y w h _ <<<"$1"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$2" ] && [ $((y + h)) -le "$3" ]
}

step "starting a compositor of the test's own"
if ! compositor_start 1280 1024; then
  echo "SKIP: no Wayland compositor can start here: $compositor_why"
  exit 77
fi
echo "sway (pid $compositor_pid) on $WAYLAND_DISPLAY"

step "starting an X display that only counts who calls it"
# The program gets DISPLAY of a listener of the test's own (an abstract socket, as
# X clients try first on Linux): any X call of the program, of Qt or of an office
# would reach it, and is counted. A listener, not a server: the run needs none.
x_calls="$root/x-calls"
: >"$x_calls"
python3 -c '
import os, signal, socket, struct, sys
calls, mark = sys.argv[1], sys.argv[2].encode()
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
lock = None
# A display number taken the way X servers take one (its lock file, with our pid),
# so no server of another test takes it meanwhile.
for n in range(6000, 7000):
    name = "/tmp/.X%d-lock" % n
    if os.path.exists("/tmp/.X11-unix/X%d" % n):
        continue
    try:
        fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
    except OSError:
        continue
    os.write(fd, b"%10d\n" % os.getpid())
    os.close(fd)
    try:
        s.bind("\0/tmp/.X11-unix/X%d" % n)
        lock = name
        break
    except OSError:
        os.unlink(name)
if lock is None:
    sys.exit(1)
def end(*_):
    os.unlink(lock)
    sys.exit(0)
signal.signal(signal.SIGTERM, end)
s.listen(8)
print(n, flush=True)
while True:
    c, _ = s.accept()
    pid = struct.unpack("3i", c.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))[0]
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            ours = mark in f.read().split(b"\0")
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            who = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        ours, who = False, "?"
    # Only callers of this test count: the probe below and the program with its offices.
    if ours:
        with open(calls, "a") as f:
            f.write("pid %d: %s\n" % (pid, who))
    c.close()
' "$x_calls" "$run_mark" >"$root/x-display" 2>"$root/x-listener.log" &
x_pid=$!
x_number() { [ -s "$root/x-display" ]; }
wait_for 10 "the X listener" x_number
x_display=":$(head -n 1 "$root/x-display")"
# The listener hears an X client: a caller would not go unseen.
env "$run_mark" xdpyinfo -display "$x_display" >/dev/null 2>&1 || true
heard() { [ -s "$x_calls" ]; }
wait_for 10 "the X listener to hear a client" heard
: >"$x_calls"
echo "X calls would go to $x_display (and are counted there)"

step "starting $program on Wayland"
# No browser from the program's start (see stand_in_opener): a real xdg-open
# would also ask X for the desktop's settings.
stand_in_opener "$root/bin" || fail "cannot make the stand-in browser opener"
# WAYLAND_DEBUG lists every request of the program to the compositor: the test
# reads the activations it asks for.
(cd "$root/out" && exec env "$run_mark" PATH="$root/bin:$PATH" DISPLAY="$x_display" QT_QPA_PLATFORM=wayland \
  WAYLAND_DEBUG=client "$program") >"$root/program.log" 2>&1 &
app_pid=$!

first_main() {
  app_alive || fail "the program ended at start-up"
  window_shown Vennamor 536 254
}
wait_for 90 "the main window" first_main
no_error_box
read -r ow oh scale < <(output_size)
main_geometry="$(window_named Vennamor 536 254)"
inside "$main_geometry" "$ow" "$oh" || fail "the main window ($main_geometry) is not inside the ${ow}x$oh output"
echo "ok: the main window, 536x254, inside the output at $main_geometry"
app_id="$(windows | awk '{ print $6; exit }')"
[ "$app_id" = example.karvento.Vennamor ] || fail "the window's app id is $app_id"
echo "ok: app id $app_id"

grep -q 'libqwayland-generic' "/proc/$app_pid/maps" || fail "the program does not run on Qt's Wayland platform"
echo "ok: the program runs on Qt's Wayland platform"

name="Orla Quenby" address="48 Tallow Lane" city="Fennick" state="VT" zip="05531"

step "typing the five values"
# The name box has the focus and its text selected at start; Tab enters the next
# box with its text selected: typing replaces each.
keys "$name" -k Tab "$address" -k Tab "$city" -k Tab "$state" -k Tab "$zip"
wait_for 10 "the five typed values in the settings file" settings_hold \
  "Text1=$name" "Text2=$address" "Text3=$city" "Text4=$state" "Text5=$zip"
no_error_box

step "checking the main window"
check_shot "$main_geometry" "$shots/main-window.png" "$shot_tool" check-main "$shots/main-window.png"

step "Enter on Start Creating Template"
# After the postal code, Tab reaches the Start button.
keys -k Tab -s 300 -k Return
wait_for 120 "the preview window" window_shown Vennamor 656 626
wait_for 10 "the main window to hide" window_gone Vennamor 536 254
no_error_box
preview_geometry="$(window_named Vennamor 656 626)"
inside "$preview_geometry" "$ow" "$oh" || fail "the preview ($preview_geometry) is not inside the ${ow}x$oh output"
echo "ok: the preview, 656x626, inside the output at $preview_geometry"

# The preview's surface: the one whose toplevel was made last; its activation is
# asked for with a token of the compositor's.
preview_activation_asked() {
  awk '/get_xdg_surface\(new id xdg_surface@[0-9]+, wl_surface@[0-9]+\)/ {
         match($0, /wl_surface@[0-9]+\)/); surface = substr($0, RSTART, RLENGTH - 1); asked = 0 }
       surface != "" && index($0, "xdg_activation_v1@") && index($0, ".activate(") && index($0, surface ")") { asked = 1 }
       END { exit !asked }' "$root/program.log"
}
wait_for 10 "the preview to ask for its activation (xdg_activation_v1)" preview_activation_asked
wait_for 10 "the preview to have the focus" window_focused Vennamor 656 626
echo "ok: the preview asked to be activated, and has the focus"

step "checking the preview"
check_shot "$preview_geometry" "$shots/preview.png" "$shot_tool" check-preview "$shots/preview.png"

read -r px py _ <<<"$preview_geometry"
step "dragging the page with the pointer"
# Up and to the left, less than the page overhangs the viewport either way.
gx=$((px + 8 + 300)) gy=$((py + 8 + 300))
pointer move "$gx" "$gy" pause 150 down pause 50 \
  move $((gx - 5)) $((gy - 25)) pause 50 move $((gx - 10)) $((gy - 50)) pause 50 \
  move $((gx - 15)) $((gy - 75)) pause 50 move $((gx - 20)) $((gy - 100)) pause 50 \
  move $((gx - 25)) $((gy - 125)) pause 50 move $((gx - 30)) $((gy - 150)) pause 50 up
sleep 0.3
check_shot "$preview_geometry" "$shots/dragged.png" \
  "$shot_tool" check-drag "$shots/preview.png" "$shots/dragged.png" -30 -150
no_error_box

step "the wheel scrolls the page down"
pointer move $((px + 300)) $((py + 200)) pause 150 wheel 2 pause 150
check_shot "$preview_geometry" "$shots/wheeled.png" "$checks" check-scrolled "$shots/dragged.png" "$shots/wheeled.png"
no_error_box

step "Page Down moves the page"
keys -k Next -s 300
check_shot "$preview_geometry" "$shots/paged.png" "$checks" check-changed "$shots/wheeled.png" "$shots/paged.png"

step "Ctrl+- zooms out"
keys -M ctrl -k minus -m ctrl
check_shot "$preview_geometry" "$shots/zoomed-out.png" \
  "$shot_tool" check-zoom "$shots/preview.png" "$shots/zoomed-out.png" 0.75
no_error_box

# save_through_dialog NAME: the Save File dialog is open; names NAME in it (a file
# of the output folder) and answers the Done. box.
save_through_dialog() {
  wait_for 60 "the Save File dialog" window_shown "Save File"
  wait_for 60 "the Save File dialog to have the focus" window_focused "Save File"
  # The file name field has the focus; the dialog opens in the program's working
  # folder, the test's output folder. Only a name no file there begins like is
  # typed: on Wayland the field's completer list takes the keyboard while it shows,
  # and a full path typed past it once came out as /tmp/tmp/...
  sleep 0.5
  keys -d 30 "$1" -s 300 -k Return
  wait_for 20 "the dialog to close" window_gone "Save File"
  no_error_box
  # "Done." comes in a small box with the program's name as its caption.
  wait_for 30 "the Done. box" done_box
  keys -k Return
  wait_for 10 "the Done. box to close" done_box_closed
  wait_for 10 "the preview to have the focus again" window_focused Vennamor 656 626
}
done_box() { windows | awk '$7 == "Vennamor" && !($3 == 656 && $4 == 626) { found = 1 } END { exit !found }'; }
done_box_closed() { ! done_box; }

step "saving through the file dialog (Ctrl+S)"
saved="$root/out/return labels.doc"
keys -M ctrl -k s -m ctrl
save_through_dialog "return labels.doc"
[ -s "$saved" ] || fail "no document at $saved"
check_saved_sheet "$saved" "$name" "$address" "$city, $state $zip"

step "the page's menu (right button) saves a PDF"
cx=$((px + 200)) cy=$((py + 150))
pointer move "$cx" "$cy" pause 300
sleep 0.3
grim "$shots/before-menu.png" || fail "no screenshot of the output"
pointer move "$cx" "$cy" pause 100 right-click pause 100
check_shot "0 0 $ow $oh" "$shots/menu.png" "$checks" check-popup "$shots/before-menu.png" "$shots/menu.png" "$cx" "$cy"
# Up from a menu without a chosen item chooses its last, Save as PDF...
keys -k Up -s 200 -k Return
pdf="$root/out/sheet.pdf"
save_through_dialog "sheet.pdf"
[ -s "$pdf" ] || fail "no PDF at $pdf"
pdftotext "$pdf" - | grep -qF -- "$name" || fail "the saved PDF does not show \"$name\""
echo "ok: the PDF chosen from the page's menu shows the typed name"

step "the output set to scale 2 while the preview shows, and back"
# The preview fits itself again to the output's new logical size; where it stands
# stays the compositor's choice.
preview_fits() {
  windows | awk -v w="$1" -v h="$2" '$7 == "Vennamor" && $3 <= w && $4 <= h && $3 > 300 { found = 1 } END { exit !found }'
}
swaymsg output HEADLESS-1 scale 2 >/dev/null || fail "cannot set the output's scale to 2"
wait_for 20 "the shown preview to fit the output at scale 2 ($((ow / 2))x$((oh / 2)))" preview_fits $((ow / 2)) $((oh / 2))
echo "ok: at scale 2 the shown preview is $(window_named Vennamor | awk '{ print $3 "x" $4 }')"
swaymsg output HEADLESS-1 scale 1 >/dev/null || fail "cannot set the output's scale back to 1"
wait_for 20 "the preview at its layout's size again" window_shown Vennamor 656 626
echo "ok: back at scale 1 the preview has its layout's size, 656x626"
no_error_box

step "back to the main window (Escape), output scale 2, Start again"
keys -k Escape
wait_for 20 "the main window again" window_shown Vennamor 536 254
wait_for 10 "the preview to hide" window_gone Vennamor 656 626
swaymsg output HEADLESS-1 scale 2 >/dev/null || fail "cannot set the output's scale to 2"
read -r ow2 oh2 scale2 < <(output_size)
[ "$ow2" = $((ow / 2)) ] && [ "$oh2" = $((oh / 2)) ] || fail "the output is ${ow2}x$oh2 at scale $scale2"
wait_for 10 "the main window to have the focus" window_focused Vennamor 536 254
# Back from the preview, the name box has the focus: five Tabs reach Start.
keys -k Tab -k Tab -k Tab -k Tab -k Tab -s 300 -k Return
fitted() {
  local g
  g="$(windows | awk '$7 == "Vennamor" && !($3 == 536 && $4 == 254) { print $1, $2, $3, $4; exit }')"
  [ -n "$g" ] && { preview2_geometry="$g"; }
  [ -n "$g" ]
}
wait_for 120 "the preview at scale 2" fitted
no_error_box
sleep 1
fitted
inside "$preview2_geometry" "$ow2" "$oh2" \
  || fail "at scale 2 the preview ($preview2_geometry) is not inside the ${ow2}x$oh2 output"
echo "ok: at scale 2 the preview ($preview2_geometry) lies inside the ${ow2}x$oh2 output"

step "the page at scale 2 is drawn for the output's pixels"
read -r qx qy qw qh <<<"$preview2_geometry"
# The same part of the page, from its top-left corner, at both scales (the page
# shows from its corner after every new sheet).
part_w=$((qw - 60)) part_h=$((qh - 160))
[ "$part_w" -ge 200 ] && [ "$part_h" -ge 150 ] || fail "the page area at scale 2 is too small to compare"
"$checks" crop "$shots/preview.png" 9 9 "$part_w" "$part_h" "$shots/page-scale1.png" ||
  fail "cannot crop the page of the first preview"
check_shot "$((qx + 9)) $((qy + 9)) $part_w $part_h" "$shots/page-scale2.png" \
  "$checks" check-sharp "$shots/page-scale1.png" "$shots/page-scale2.png"
no_error_box

step "closing the preview as the compositor's close does"
swaymsg "[pid=$app_pid title=\"^Vennamor\$\"] kill" >/dev/null || fail "cannot ask the window to close"
expect_clean_end 30
[ ! -s "$x_calls" ] || fail "X was called through $x_display by: $(sort -u "$x_calls" | tr '\n' ';')"
echo "ok: nothing called X through the whole run"

passed=1
echo "PASS"
