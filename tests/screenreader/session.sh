#!/usr/bin/env bash
# A desktop session of one display server, as a screen reader user has it,
# run inside the unprivileged account (tests/screenreader/run.sh starts it):
#
#   x11      Xvfb with openbox, a window manager that draws the title bars
#   wayland  weston on its headless backend, where Qt draws its own
#
# then a session bus with the accessibility bus on it, and the scenarios
# (scenarios.py) against the program. Every process this script starts is
# ended by its id when it ends, however it ends; every wait is bounded.
#
#   session.sh x11|wayland PROGRAM OUTDIR
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
kind="$1"
program="$2"
outdir="$3"

# Seconds the scenarios may take in all; the caller's own limit is longer.
SCENARIOS_SECONDS="${TAPIREL_SCREEN_READER_SECONDS:-420}"
# Seconds a server (X, compositor, bus) may take to come up.
READY_SECONDS=30

# What this script started, in order; ended last first.
_pids=()
_stop() {  # pid
    kill -TERM "$1" 2>/dev/null || return 0
    # Bounded: whatever does not end within ten seconds is killed.
    for _ in $(seq 1 100); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
_stop_all() {
    local i
    _stop_session_bus
    for ((i = ${#_pids[@]} - 1; i >= 0; i--)); do _stop "${_pids[i]}"; done
    _pids=()
}
# The script on the session bus, which is ended first: dbus-run-session
# then sees its command end and takes its bus down itself.
_inner_pid_file=""
_stop_session_bus() {
    [ -n "$_inner_pid_file" ] && [ -s "$_inner_pid_file" ] || return 0
    _stop "$(cat "$_inner_pid_file")"
    rm -f "$_inner_pid_file"
}
trap _stop_all EXIT
# A signal ends the script through its EXIT trap. Bash runs a trap only
# between commands, so every long command below runs in the background and
# the script waits for it with `wait`, which a signal interrupts.
trap 'exit 143' TERM INT HUP

# Waits until the command succeeds, for at most READY_SECONDS; fails if the
# process given first ends meanwhile.
_wait_until() {  # pid what command...
    local pid="$1" what="$2"
    shift 2
    local deadline=$((SECONDS + READY_SECONDS))
    while ! "$@" >/dev/null 2>&1; do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "session: $what ended while starting" >&2
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "session: $what not ready after $READY_SECONDS s" >&2
            return 1
        fi
        sleep 0.1
    done
}

_a11y_bus_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.a11y.Bus | grep -q 'boolean true'
}

# The part that runs on the session bus (under dbus-run-session, which ends
# that bus once this returns): the accessibility bus, then the scenarios.
_on_session_bus() {
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$outdir/at-spi-bus-launcher.log" 2>&1 &
    _pids+=($!)
    _wait_until "$!" "the accessibility bus launcher" _a11y_bus_owned
    # Debian's own Python, where python3-pyatspi is installed, whatever
    # python3 comes first on the PATH.
    local status=0
    timeout -k 10 "$SCENARIOS_SECONDS" /usr/bin/python3 "$here/scenarios.py" "$kind" "$program" "$outdir" &
    _pids+=($!)
    wait "$!" || status=$?
    [ "$status" -ne 124 ] || echo "session: the scenarios did not end within $SCENARIOS_SECONDS s"
    return "$status"
}

if [ "$kind" = "--on-session-bus" ]; then
    kind="$2"
    program="$3"
    outdir="$4"
    echo "$$" >"$outdir/on-session-bus.pid"
    status=0
    _on_session_bus || status=$?
    rm -f "$outdir/on-session-bus.pid"
    exit "$status"
fi
_inner_pid_file="$outdir/on-session-bus.pid"
rm -f "$_inner_pid_file"

case "$kind" in
    x11)
        export XAUTHORITY="$outdir/Xauthority"
        # One cookie valid for any display number (family "wild"), since the
        # server picks its own free number (-displayfd).
        cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
        : >"$XAUTHORITY"
        echo "ffff 0000  0000  0012 $(printf 'MIT-MAGIC-COOKIE-1' | od -An -tx1 | tr -d ' \n') 0010 $cookie" |
            xauth -q -f "$XAUTHORITY" nmerge -
        rm -f "$outdir/display"
        Xvfb -displayfd 3 -nolisten tcp -noreset -auth "$XAUTHORITY" -screen 0 1024x768x24 \
            3>"$outdir/display" >"$outdir/Xvfb.log" 2>&1 &
        _pids+=($!)
        _wait_until "$!" "Xvfb" test -s "$outdir/display"
        export DISPLAY=":$(tr -d '[:space:]' <"$outdir/display")"
        openbox --sm-disable >"$outdir/openbox.log" 2>&1 &
        _pids+=($!)
        # openbox announces itself on the root window once it manages it.
        _wait_until "$!" "openbox" bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
        export QT_QPA_PLATFORM=xcb
        unset WAYLAND_DISPLAY
        ;;
    wayland)
        # No panel with a clock, and a plain ground: the pictures taken here
        # show the windows only, the same on every run.
        cat >"$outdir/weston.ini" <<'EOF'
[core]
idle-time=0

[shell]
panel-position=none
background-color=0xff3a6ea5
locking=false
EOF
        socket="tapirel-$$"
        # --debug allows weston-screenshooter.
        weston --backend=headless-backend.so --use-pixman --idle-time=0 --debug --socket="$socket" \
            --width=1024 --height=768 --config="$outdir/weston.ini" >"$outdir/weston.log" 2>&1 &
        _pids+=($!)
        _wait_until "$!" "weston" test -S "$XDG_RUNTIME_DIR/$socket"
        export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland
        unset DISPLAY
        ;;
    *)
        echo "session: unknown display server '$kind' (x11 or wayland)" >&2
        exit 2
        ;;
esac

status=0
dbus-run-session -- bash "${BASH_SOURCE[0]}" --on-session-bus "$kind" "$program" "$outdir" &
_pids+=("$!")
wait "$!" || status=$?
exit "$status"
