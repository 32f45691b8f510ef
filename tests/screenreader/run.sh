#!/usr/bin/env bash
# Runs the screen reader scenarios against the program in a desktop session
# of one display server (session.sh), as an unprivileged user: the program's
# date window can set the system clock, and CI runs as root. The scenarios
# never press the button that sets it; the account keeps a slip from
# touching it.
#
#   run.sh x11|wayland PROGRAM OUTDIR
#
# Prints the scenarios' PASS and FAIL lines, and a LEFT line for any process
# of the session still running at its end (it is then ended by its id).
# Logs and the pictures taken under Wayland land in OUTDIR. The exit status
# is the session's.
#
# Run as root, the session runs as TAPIREL_SCREEN_READER_USER (default
# "nobody") through runuser; otherwise as the caller, already unprivileged.
# Everything the account needs (the program, these scripts, its home and
# its XDG_RUNTIME_DIR) is copied into a private folder of its own, so that no
# folder of the checkout has to be opened to it.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
kind="$1"
program="$2"
outdir="$3"

# The session's limit, after which it is ended; its scenarios have a
# shorter one of their own (session.sh).
SESSION_SECONDS="${TAPIREL_SCREEN_READER_SESSION_SECONDS:-600}"

work=""
session=""

# Ends every process still in the session, by its id, and says which.
_sweep_session() {
    [ -n "$session" ] || return 0
    local pid left signal
    # What ends by itself once its bus or server has gone (the accessibility
    # registry) gets five seconds to do so.
    for _ in $(seq 1 50); do
        [ -n "$(_session_processes)" ] || break
        sleep 0.1
    done
    for signal in TERM KILL; do
        left="$(_session_processes)"
        [ -n "$left" ] || break
        for pid in $left; do
            [ "$signal" = KILL ] || echo "LEFT [$kind] $(ps -o user=,args= -p "$pid" 2>/dev/null || echo "pid $pid")"
            kill "-$signal" "$pid" 2>/dev/null || true
        done
        for _ in $(seq 1 50); do
            [ -n "$(_session_processes)" ] || break
            sleep 0.1
        done
    done
    session=""
}

# The processes of the session that still run: an ended one whose parent
# has not collected it yet (state Z) runs no more.
_session_processes() {
    ps -o pid=,stat= -s "$session" 2>/dev/null | awk '$2 !~ /^Z/ { print $1 }' || true
}

_clean_up() {
    local status=$?
    if [ -n "$session" ]; then
        kill -TERM "$session" 2>/dev/null || true
        for _ in $(seq 1 150); do
            kill -0 "$session" 2>/dev/null || break
            sleep 0.1
        done
        _sweep_session
    fi
    if [ -n "$work" ]; then
        mkdir -p "$outdir"
        cp "$work"/out/*.log "$work"/out/wayland-*.png "$outdir"/ 2>/dev/null || true
        rm -rf "$work"
    fi
    exit "$status"
}
trap _clean_up EXIT
trap 'exit 143' TERM INT HUP

work="$(mktemp -d "${TMPDIR:-/tmp}/tapirel-screen-reader.XXXXXX")"
chmod 0700 "$work"
mkdir -p "$work/bin" "$work/home" "$work/out"
mkdir -m 0700 "$work/run"
cp "$program" "$work/bin/tapirel-xp"
cp "$here"/session.sh "$here"/*.py "$work/bin/"
# The last run's, which this one replaces.
rm -f "$outdir"/*.log "$outdir"/wayland-*.png

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    user="${TAPIREL_SCREEN_READER_USER:-nobody}"
    chown -R "$user:" "$work"
    as_user=(runuser -u "$user" --)
fi

# A session of its own (setsid), so that whatever the session leaves running
# can be found by the session's id and ended. A clean environment: nothing
# of the caller's desktop, bus or display leaks in.
environment=(HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PATH=/usr/bin:/bin LANG=C.UTF-8)
# The program and the scenarios read the same clock in the same zone.
[ -z "${TZ:-}" ] || environment+=(TZ="$TZ")
# A part of the scenarios only (a regular expression on their titles).
[ -z "${TAPIREL_SCREEN_READER_SCENARIOS:-}" ] ||
    environment+=(TAPIREL_SCREEN_READER_SCENARIOS="$TAPIREL_SCREEN_READER_SCENARIOS")
: >"$work/out/session.log"
setsid "${as_user[@]}" env -i "${environment[@]}" bash "$work/bin/session.sh" "$kind" "$work/bin/tapirel-xp" \
    "$work/out" >>"$work/out/session.log" 2>&1 &
session=$!
# The session's lines as they come; tail ends with the session.
tail -n +1 -f --pid="$session" "$work/out/session.log" &
follower=$!

_ended() {  # pid seconds
    local deadline=$((SECONDS + $2))
    while kill -0 "$1" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

status=0
if ! _ended "$session" "$SESSION_SECONDS"; then
    echo "FAIL [$kind] the session did not end within $SESSION_SECONDS s"
    kill -TERM "$session" 2>/dev/null || true
    _ended "$session" 30 || kill -KILL "$session" 2>/dev/null || true
fi
wait "$session" || status=$?
_ended "$follower" 10 || kill -TERM "$follower" 2>/dev/null || true
wait "$follower" 2>/dev/null || true
# The session's leader is gone; what is left in it was left behind.
_sweep_session
exit "$status"
