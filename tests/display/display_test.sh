#!/usr/bin/env bash
# The program on a real X display, driven with real mouse and keyboard events:
# type the five values, make the sheet, drag the page, zoom out, save through the
# file dialog, print through the print dialog (to a print system of the test's
# own), go back, close. Screenshots of both windows are checked against the
# layout; with VENNAMOR_UPDATE_SCREENSHOTS=1 they also replace the ones in docs/.
#
#   display_test.sh --shot TOOL --source SRC_DIR (--program PROGRAM | --install BUILD_DIR)
#
# --install installs BUILD_DIR into a temporary prefix and drives <prefix>/bin/vennamor.
# The test starts its own virtual display (Xvfb) and needs no window manager.
set -euo pipefail

# The tools by their full paths: the print system's live in /usr/sbin, which a
# normal user's PATH does not name. need TOOL PACKAGE says which package is missing.
cupsd=/usr/sbin/cupsd lpadmin=/usr/sbin/lpadmin lpstat=/usr/bin/lpstat
source "$(dirname "${BASH_SOURCE[0]}")/../support/program_run.sh"
need /usr/bin/Xvfb xvfb
need /usr/bin/xdotool xdotool
need "$cupsd" cups-daemon
need "$lpadmin" cups-client
need "$lpstat" cups-client
need /usr/bin/antiword antiword
need /usr/bin/pdfinfo poppler-utils
need /usr/bin/pdftotext poppler-utils

# On a display of the test's own, with nothing of the caller's desktop; the
# screenshot tool, the program and the print dialog all get it.
if [ -z "${VENNAMOR_DISPLAY_INNER:-}" ]; then
  export VENNAMOR_DISPLAY_INNER=1
  exec bash "$(dirname "${BASH_SOURCE[0]}")/../support/own_display.sh" -- bash "$0" "$@"
fi

shot_tool="" source_dir="" program="" install_from=""
while [ $# -gt 0 ]; do
  case "$1" in
    --shot) shot_tool="$2"; shift 2 ;;
    --source) source_dir="$2"; shift 2 ;;
    --program) program="$2"; shift 2 ;;
    --install) install_from="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ -x "$shot_tool" ] && [ -d "$source_dir" ] && { [ -n "$program" ] || [ -n "$install_from" ]; } \
  || { echo "usage: $0 --shot TOOL --source SRC (--program P | --install BUILD)" >&2; exit 2; }

# Everything the program and its office write goes below one folder of the test's;
# the program and every office it started carry the run's mark in their environment.
cups_pid=""
start_run vennamor-display VENNAMOR_DISPLAY_RUN
stop_services() {
  if [ -n "$cups_pid" ]; then
    kill "$cups_pid" 2>/dev/null || true
    wait "$cups_pid" 2>/dev/null || true
  fi
}

# The program's visible windows, one "id width height name" a line.
visible_windows() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$win_pid" 2>/dev/null); do
    geometry="$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    eval "$geometry"
    echo "$id $WIDTH $HEIGHT $(xdotool getwindowname "$id" 2>/dev/null)"
  done
}

# find_window W H NAME: prints the id of the visible window of that size and name.
find_window() {
  visible_windows | awk -v w="$1" -v h="$2" -v n="$3" \
    '$2 == w && $3 == h { name = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", name); if (name == n) { print $1; exit } }'
}
window_shown() { [ -n "$(find_window "$@")" ]; }
window_gone() { ! window_shown "$@"; }
named_window_shown() { visible_windows | awk -v n="$1" '{ name = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", name) } name == n { found = 1 } END { exit !found }'; }
# The visible window named $1 has the input focus.
named_window_focused() {
  local focus
  focus="$(xdotool getwindowfocus 2>/dev/null)" || return 1
  visible_windows | awk -v f="$focus" -v want="$1" '$1 == f { name = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", name); if (name == want) found = 1 }
                                                    END { exit !found }'
}

grab_shot() { "$shot_tool" grab "$1" "$2"; }
error_box() { visible_windows | awk '/ Application Error$/ { print $1; exit }'; }

window_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# click WINDOW X Y: a real click at client coordinates of the window.
click() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + $2)) $((Y + $3)) click 1
}

# type_into WINDOW TEXT: types once the window has the input focus. X hands the
# program an earlier click before these keys, so a box clicked just before gets them.
type_into() {
  wait_for 10 "window $1 to have the input focus" window_focused "$1"
  xdotool type --delay 30 "$2"
}

# A print system of the test's own, never the machine's: a cupsd with its own
# configuration, spool and socket below the test's folder, and a PDF printer on US
# Letter paper as the default printer, writing each job it gets to one file. The
# program reaches it through CUPS_SERVER.
cups="$root/cups"
mkdir -p "$cups/run" "$cups/spool" "$cups/cache" "$cups/state" "$cups/tmp" "$cups/log" "$cups/out" "$cups/etc"
# The filters run as cupsd's unprivileged user and must reach the spool and the output.
chmod 755 "$root" "$cups" "$cups/out"
cat >"$cups/cupsd.conf" <<CONF
Listen $cups/run/cups.sock
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat >"$cups/cups-files.conf" <<CONF
FileDevice Yes
ServerRoot $cups/etc
RequestRoot $cups/spool
CacheDir $cups/cache
StateDir $cups/state
TempDir $cups/tmp
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
Printcap $cups/printcap
ServerBin /usr/lib/cups
DataDir /usr/share/cups
CONF
export CUPS_SERVER="$cups/run/cups.sock"
printed="$cups/out/SheetPrinter.pdf"
step "starting a print system of the test's own"
"$cupsd" -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" >"$cups/log/cupsd.out" 2>&1 &
cups_pid=$!
cups_answers() { "$lpstat" -r 2>/dev/null | grep -q "scheduler is running"; }
wait_for 60 "the print system to answer" cups_answers
"$lpadmin" -p SheetPrinter -E -v "file://$printed" -m lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd \
  -o PageSize=Letter -o print-scaling-default=fit 2>"$cups/log/lpadmin.out" \
  || fail "cannot set up the test's printer: $(cat "$cups/log/lpadmin.out")"
"$lpadmin" -d SheetPrinter || fail "cannot make the test's printer the default one"

if [ -n "$install_from" ]; then
  step "installing $install_from into a temporary prefix"
  cmake --install "$install_from" --prefix "$root/prefix" >"$root/install.log" 2>&1 \
    || { cat "$root/install.log" >&2; fail "cmake --install failed"; }
  program="$root/prefix/bin/vennamor"
fi
[ -x "$program" ] || fail "no program at $program"

step "starting $program on display $DISPLAY"
env "$run_mark" QT_QPA_PLATFORM=xcb "$program" >"$root/program.log" 2>&1 &
app_pid=$!
win_pid="$app_pid"

# The main window appears once the start-up check has found an office.
first_main() {
  app_alive || fail "the program ended at start-up"
  main_win="$(xdotool search --onlyvisible --name '^Vennamor$' 2>/dev/null | head -n 1)"
  [ -n "$main_win" ]
}
wait_for 90 "the main window" first_main
# A launcher script may start the program as a child: follow the window's owner.
win_pid="$(xdotool getwindowpid "$main_win" 2>/dev/null || echo "$app_pid")"
eval "$(xdotool getwindowgeometry --shell "$main_win")"
[ "$WIDTH" = 536 ] && [ "$HEIGHT" = 254 ] || fail "the main window is ${WIDTH}x${HEIGHT}, not 536x254"
no_error_box

name="Orla Quenby" address="48 Tallow Lane" city="Fennick" state="VT" zip="05531"

step "typing the five values"
# The name box has the focus and its text selected at start: typing replaces it.
type_into "$main_win" "$name"
# Entering a box with a click selects its text, so typing replaces it too. Each box
# is clicked in its middle (frame's place + the box's place in it).
boxes=("8+16+244 132+20+11 $address" "8+16+124 192+20+11 $city"
       "296+16+24 192+20+11 $state" "384+16+56 192+20+11 $zip")
for entry in "${boxes[@]}"; do
  read -r bx by value <<<"$entry"
  click "$main_win" $((bx)) $((by))
  type_into "$main_win" "$value"
done
wait_for 10 "the five typed values in the settings file" settings_hold \
  "Text1=$name" "Text2=$address" "Text3=$city" "Text4=$state" "Text5=$zip"
no_error_box

step "checking the main window"
check_shot "$main_win" "$shots/main-window.png" "$shot_tool" check-main "$shots/main-window.png"

step "pressing Start Creating Template"
click "$main_win" $((8 + 260)) $((8 + 13))
wait_for 120 "the preview window" window_shown 656 626 Vennamor
preview_win="$(find_window 656 626 Vennamor)"
wait_for 10 "the main window to hide" window_gone 536 254 Vennamor
no_error_box

step "checking the preview"
check_shot "$preview_win" "$shots/preview.png" "$shot_tool" check-preview "$shots/preview.png"

step "dragging the page"
# Up and to the left, less than the page overhangs the viewport either way, so the
# page follows the mouse the whole way.
eval "$(xdotool getwindowgeometry --shell "$preview_win")"
px=$((X + 8 + 300)) py=$((Y + 8 + 300))
xdotool mousemove --sync "$px" "$py" mousedown 1
for i in 1 2 3 4 5 6; do
  xdotool mousemove --sync $((px - 5 * i)) $((py - 25 * i))
  sleep 0.05
done
xdotool mouseup 1
sleep 0.3
check_shot "$preview_win" "$shots/dragged.png" "$shot_tool" check-drag "$shots/preview.png" "$shots/dragged.png" -30 -150
no_error_box

step "pressing Zoom Out"
click "$preview_win" $((328 + 152)) $((544 + 13))
check_shot "$preview_win" "$shots/zoomed-out.png" "$shot_tool" check-zoom "$shots/preview.png" "$shots/zoomed-out.png" 0.75
no_error_box

step "saving through the file dialog"
saved="$root/out/return labels.doc"
click "$preview_win" $((328 + 160)) $((590 + 13))
wait_for 60 "the Save File dialog" named_window_shown "Save File"
# Typed keys go to the window with the input focus: wait until the dialog has it
# (Qt gives it to a new dialog by itself once it is mapped).
wait_for 60 "the Save File dialog to have the focus" named_window_focused "Save File"
# The file name field has the focus; a full path there names the file.
xdotool type --delay 20 "$saved"
xdotool key Return
dialog_closed() { ! named_window_shown "Save File"; }
wait_for 20 "the dialog to close" dialog_closed
no_error_box
# "Done." comes in a small box with the program's name as its caption.
done_box() {
  done_win="$(visible_windows | awk '$4 == "Vennamor" && !($2 == 656 && $3 == 626) { print $1; exit }')"
  [ -n "$done_win" ]
}
wait_for 20 "the Done. box" done_box
xdotool key Return
done_box_closed() { ! visible_windows | grep -q "^$done_win "; }
wait_for 10 "the Done. box to close" done_box_closed
# With no window manager nobody hands the focus back to the preview when the box
# closes; do what a window manager would.
xdotool windowfocus "$preview_win" 2>/dev/null || true
wait_for 10 "the preview to have the focus again" window_focused "$preview_win"
[ -s "$saved" ] || fail "no document at $saved"

step "reading the saved document"
check_saved_sheet "$saved" "$name" "$address" "$city, $state $zip"
for old in Karvento "123 Elm Street" Marrowby; do
  ! grep -qF -- "$old" <<<"$text" || fail "the sheet still has the old value \"$old\""
done

step "printing through the print dialog"
# Ctrl+P in the preview opens Qt's print dialog on the default printer; Return
# presses its Print button.
xdotool key ctrl+p
wait_for 60 "the Print dialog" named_window_shown "Print"
wait_for 60 "the Print dialog to have the focus" named_window_focused "Print"
xdotool key Return
print_dialog_closed() { ! named_window_shown "Print"; }
wait_for 20 "the Print dialog to close" print_dialog_closed
sheet_printed() { [ -s "$printed" ] && [ -z "$("$lpstat" -o SheetPrinter 2>/dev/null)" ]; }
wait_for 120 "the printer to have written the sheet" sheet_printed
no_error_box
pages="$(pdfinfo "$printed" | awk '/^Pages:/ { print $2 }')"
size="$(pdfinfo "$printed" | awk -F': *' '/^Page size:/ { print $2 }')"
[ "$pages" = 1 ] || fail "the printer got $pages pages, not one"
case "$size" in "612 x 792 pts"*) ;; *) fail "the printed page is $size, not US Letter" ;; esac
pdftotext "$printed" - | grep -qF -- "$name" || fail "the printed page does not show \"$name\""
[ "$("$lpstat" -W completed -o SheetPrinter | wc -l)" = 1 ] || fail "the printer did not get exactly one job"
echo "ok: one job, one US Letter page with the labels, on the test's own printer"
xdotool windowfocus "$preview_win" 2>/dev/null || true
wait_for 10 "the preview to have the focus again" window_focused "$preview_win"

step "pressing < Back"
click "$preview_win" $((8 + 156)) $((590 + 13))
wait_for 20 "the main window again" window_shown 536 254 Vennamor
wait_for 10 "the preview to hide" window_gone 656 626 Vennamor
no_error_box
no_temp_document() { ! compgen -G "$TEMP/tavrik*.doc" >/dev/null; }
wait_for 10 "the temporary document to be deleted" no_temp_document
[ -s "$saved" ] || fail "going back removed the saved document"

step "closing the main window"
"$shot_tool" close "$main_win" || fail "cannot send the close request"
expect_clean_end 20

if [ "${VENNAMOR_UPDATE_SCREENSHOTS:-}" = 1 ]; then
  mkdir -p "$source_dir/docs"
  cp "$shots/main-window.png" "$source_dir/docs/main-window.png"
  cp "$shots/preview.png" "$source_dir/docs/preview.png"
  echo "Screenshots written to $source_dir/docs"
fi

passed=1
echo "PASS"
