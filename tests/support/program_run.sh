# Helpers for the shell tests that drive the whole program on a display: the run's
# folder, its end, failures, polls, screenshots checked until they pass, and what
# the program wrote. Sourced after `set -euo pipefail`; brings processes.sh along.
#
# The sourcing script defines:
#   grab_shot WHERE FILE   a screenshot of WHERE (a window, a part of the output)
#   error_box              prints the WHERE of a shown error report, nothing if none
#   stop_services          ends what the script started beside the program (optional)
# and sets app_pid to the program's pid once it starts it.

source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

# need TOOL PACKAGE: fails, naming the package, when TOOL is missing.
need() { [ -x "$1" ] || { echo "FAIL: $1 is missing (Debian package $2)" >&2; exit 1; }; }

# start_run PREFIX MARK: one folder of the run's ($root) below which everything the
# program and its office write goes, and the mark (MARK=$root) that the test puts
# in the environment of what it starts.
start_run() {
  root="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
  export TEMP="$root/temp" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
  export HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" XDG_DATA_HOME="$root/data"
  mkdir -p "$TEMP" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" \
    "$root/shots" "$root/out"
  chmod 700 "$XDG_RUNTIME_DIR"
  shots="$root/shots"
  run_mark="$2=$root"
  app_pid=""
  passed=0
  trap end_run EXIT
}

# Processes of this test: the program and every office it started.
own_processes() { pids_marked "$run_mark"; }

stop_services() { :; }

# The program and its offices ended, then the script's own services; the run's
# folder is removed after a pass and kept otherwise.
end_run() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
    for _ in 1 2 3 4 5 6; do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.5; done
    kill -9 "$app_pid" 2>/dev/null || true
  fi
  for p in $(own_processes); do kill -9 "$p" 2>/dev/null || true; done
  stop_services
  if [ "$passed" = 1 ]; then
    rm -rf "$root"
  else
    echo "The test's files are kept in $root" >&2
  fi
}

# The end of the program's output, shown with a failure.
program_output() {
  echo "--- the program's output:"
  tail -n 40 "$root/program.log"
}

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$root/program.log" ]; then
    program_output >&2
  fi
  exit 1
}

step() { echo "== $*"; }

app_alive() { kill -0 "$app_pid" 2>/dev/null; }
program_ended() { ! app_alive; }
no_office() { [ -z "$(own_processes)" ]; }

# expect_clean_end SECONDS: the program asked to close ends within SECONDS with
# status 0, and every office of the test ends after it.
expect_clean_end() {
  wait_for "$1" "the program to end" program_ended
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" = 0 ] || fail "the program ended with status $status"
  wait_for 20 "every office of the test to end" no_office
  echo "ok: the program ended with status 0 and left no office running"
}

# An error report at any step is a failure; its screenshot stays with the test's files.
no_error_box() {
  local box
  box="$(error_box)"
  if [ -n "$box" ]; then
    grab_shot "$box" "$shots/error-report.png" || true
    fail "the program shows an error report (screenshot: $shots/error-report.png)"
  fi
}

# check_shot WHERE FILE CHECK ARGS...: screenshots until the check passes (a window
# may still be mapping or painting), then shows the check's findings; fails after a
# while, saying whether no screenshot could be taken or what the last one lacked.
check_shot() {
  local where="$1" file="$2"
  shift 2
  local deadline=$((SECONDS + 20))
  while :; do
    if grab_shot "$where" "$file" >"$file.check" 2>&1 && "$@" >"$file.check" 2>&1; then
      cat "$file.check"
      return 0
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      cat "$file.check" >&2
      [ -s "$file" ] || fail "no screenshot of $where"
      fail "the screenshot $file does not show what it should"
    fi
    sleep 0.5
  done
}

# settings_hold LINE...: the program's settings file holds each line.
settings_hold() {
  local key
  for key in "$@"; do
    grep -qxF -- "$key" "$XDG_CONFIG_HOME/Karvento.conf" 2>/dev/null || return 1
  done
}

# check_saved_sheet FILE LINE...: the Word document FILE, read by antiword into
# $text, has each LINE as the whole line of all 30 labels.
check_saved_sheet() {
  local file="$1" line count
  shift
  text="$(antiword "$file")" || fail "antiword cannot read $file"
  for line in "$@"; do
    # antiword shows the table's cells between bars, padded with spaces.
    count="$(awk -v want="$line" -F'|' '{ for (i = 1; i <= NF; i++) { c = $i; sub(/ +$/, "", c); if (c == want) n++ } }
                                         END { print n + 0 }' <<<"$text")"
    [ "$count" = 30 ] || fail "\"$line\" is the whole line in $count labels of $file (expected 30)"
    echo "ok: \"$line\" on all 30 labels"
  done
}
