# A Wayland compositor of a test's own: sway on its headless backend, drawing with
# pixman, one output of a given size, no Xwayland, no borders or title bars (window
# geometry reported is the client's). Sourced; the sourcing script defines fail.
#
#   compositor_start WIDTH HEIGHT   starts it; sets WAYLAND_DISPLAY (a full path, so
#                                   any client of any user reaches it), SWAYSOCK and
#                                   compositor_pid; returns 1, saying why in
#                                   compositor_why, when it cannot start
#   compositor_stop                 ends it (by its pid) and removes its folder
#
# sway refuses to run as root: as root it runs as the unprivileged user nobody, in a
# folder of its own that only nobody may enter; root's clients reach its sockets
# all the same.

compositor_pid="" compositor_dir="" compositor_why=""

compositor_start() {
    local width="$1" height="$2"
    local -a as_user=()
    if [ "$(id -u)" = 0 ]; then
        if ! id nobody >/dev/null 2>&1 || ! command -v setpriv >/dev/null; then
            compositor_why="running as root, and no user nobody (or no setpriv) to run sway as"
            return 1
        fi
        as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    fi
    # wlroots puts every buffer and keymap in POSIX shared memory: without a
    # /dev/shm its user may write to (a bare chroot has none), sway crashes at the
    # first keyboard.
    if ! "${as_user[@]}" sh -c 'f=$(mktemp /dev/shm/vennamor-shm.XXXXXX) && rm -f "$f"' 2>/dev/null; then
        compositor_why="no shared memory for the compositor (/dev/shm missing or not writable)"
        return 1
    fi
    # As root, below /tmp: nobody must reach the folder, whatever TMPDIR says.
    local base="${TMPDIR:-/tmp}"
    if [ ${#as_user[@]} -gt 0 ]; then base=/tmp; fi
    compositor_dir="$(mktemp -d "$base/vennamor-sway.XXXXXX")"
    cat >"$compositor_dir/config" <<CONF
xwayland disable
output HEADLESS-1 resolution ${width}x${height} position 0,0 scale 1
default_border none
default_floating_border none
focus_follows_mouse no
CONF
    if [ ${#as_user[@]} -gt 0 ]; then chown -R nobody "$compositor_dir"; fi
    chmod 700 "$compositor_dir"
    # A clean environment: nothing of the caller's session (its display, its bus)
    # reaches the compositor.
    "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$compositor_dir" XDG_RUNTIME_DIR="$compositor_dir" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway -c "$compositor_dir/config" >"$compositor_dir.log" 2>&1 &
    compositor_pid=$!
    local deadline=$((SECONDS + 30)) socket=""
    while [ -z "$socket" ]; do
        if ! kill -0 "$compositor_pid" 2>/dev/null; then
            compositor_why="sway ended at start: $(tail -n 3 "$compositor_dir.log" | tr '\n' ' ')"
            compositor_pid=""
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            compositor_why="sway made no socket in 30 s"
            return 1
        fi
        sleep 0.2
        socket="$(compgen -G "$compositor_dir/sway-ipc.*.sock" | head -n 1)" || true
        [ -S "$compositor_dir/wayland-1" ] || socket=""
    done
    export WAYLAND_DISPLAY="$compositor_dir/wayland-1" SWAYSOCK="$socket"
    # Answers once its output is up.
    deadline=$((SECONDS + 30))
    until swaymsg -t get_outputs 2>/dev/null | grep -q '"HEADLESS-1"'; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            compositor_why="sway shows no output in 30 s"
            return 1
        fi
        sleep 0.2
    done
}

compositor_stop() {
    if [ -n "$compositor_pid" ]; then
        kill "$compositor_pid" 2>/dev/null || true
        local i
        for i in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$compositor_pid" 2>/dev/null || break; sleep 0.2; done
        kill -9 "$compositor_pid" 2>/dev/null || true
        wait "$compositor_pid" 2>/dev/null || true
        compositor_pid=""
    fi
    if [ -n "$compositor_dir" ]; then
        rm -rf "$compositor_dir" "$compositor_dir.log"
        compositor_dir=""
    fi
}
