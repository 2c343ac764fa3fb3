# Process helpers for the shell tests that start whole programs. Builtins only where
# they run in polls. The sourcing script defines fail <message>.

# Processes whose command line contains $1.
pids_with() {
    local d
    local -a words
    for d in /proc/[0-9]*; do
        mapfile -d '' words 2>/dev/null < "$d/cmdline" || continue
        case "${words[*]}" in *"$1"*) echo "${d#/proc/}" ;; esac
    done
}

# How many offices (soffice.bin) run with $1 in their command line. A process an
# office spawns (it asks a helper program for the paper size) shows the office's
# own name and command line until it runs the helper: it is left out.
count_offices_with() {
    local p key value parent n=0
    local -a offices=()
    for p in $(pids_with "$1"); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" = soffice.bin ] && offices+=("$p")
    done
    for p in "${offices[@]}"; do
        parent=""
        while read -r key value; do
            [ "$key" = PPid: ] && parent=$value && break
        done 2>/dev/null < "/proc/$p/status"
        case " ${offices[*]} " in *" $parent "*) continue ;; esac
        n=$((n + 1))
    done
    echo "$n"
}

runs() {  # <pid> <program file>
    [ "/proc/$1/exe" -ef "$2" ]
}

# Processes running the program file $1 (the program and the guards it forks).
pids_running() {
    local d
    for d in /proc/[0-9]*; do
        runs "${d#/proc/}" "$1" && echo "${d#/proc/}"
    done
}

# No process runs <program>.
none_running() {
    [ -z "$(pids_running "$1")" ]
}

# Alive and not a zombie waiting for us.
alive() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

ended() { ! alive "$1"; }

# wait_for <seconds> <what, for the failure message> <command...>
wait_for() {
    local seconds=$1 what=$2
    local deadline=$((SECONDS + seconds))
    shift 2
    while ((SECONDS < deadline)); do
        "$@" && return 0
        sleep 0.1
    done
    "$@" && return 0
    fail "timed out after ${seconds}s waiting for $what"
}

# Processes whose environment holds the line $1 exactly: the mark a test put in the
# environment of what it started, which its children inherit.
pids_marked() {
    local d
    for d in /proc/[0-9]*; do
        tr '\0' '\n' 2>/dev/null <"$d/environ" | grep -qxF -- "$1" && echo "${d#/proc/}"
    done
    return 0
}

# Makes <folder>/xdg-open, a stand-in for the browser opener that writes each
# address it is given, one a line, to <folder>/opened-urls and opens nothing. Put
# <folder> first on PATH of a program started here, so that its start, which opens
# the maker's home page one time in a hundred, never starts a browser.
stand_in_opener() {
    mkdir -p "$1" || return 1
    printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/opened-urls"\n' "$1" >"$1/xdg-open"
    chmod 755 "$1/xdg-open"
}
