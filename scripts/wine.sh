# Running the Windows build under Wine, on an X server without a screen:
# a throw-away Wine prefix set up as the Windows tests, the package check,
# the screenshots and the start-up figures need it. Sourced, not run.
if [ -z "${ROOT:-}" ]; then
    source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
fi

# Wine, its own fonts (Tahoma for "MS Shell Dlg", Marlett for the title-bar
# glyphs), an X server and the tools to find windows.
WINE_PACKAGES=(wine wine64 fonts-wine xvfb xauth xdotool x11-utils)

WINE64="$(command -v wine64 || echo /usr/lib/wine/wine64)"

XVFB_PID=""
# Starts an X server without a screen on a free display and exports DISPLAY.
# Bounded: fails when it has not answered within 20 s.
xvfb_start() {
    local file
    file="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$file" >/dev/null 2>&1 &
    XVFB_PID=$!
    local _
    for _ in $(seq 1 200); do
        [ -s "$file" ] && break
        sleep 0.1
    done
    local display
    display="$(tr -d '[:space:]' <"$file")"
    rm -f "$file"
    if [ -z "$display" ]; then
        echo "==> Xvfb did not start"
        xvfb_stop
        return 1
    fi
    export DISPLAY=":$display"
}

xvfb_stop() {
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        timeout 10 tail --pid="$XVFB_PID" -f /dev/null 2>/dev/null || kill -9 "$XVFB_PID" 2>/dev/null || true
    fi
    XVFB_PID=""
}

# Wine's settings for the prefix `dir`, exported: a 64-bit prefix, no debug
# output, no Mono or Gecko install, and no menu entries or .desktop files
# written into the real home folder (winemenubuilder).
wine_environment() {  # dir
    export WINEPREFIX="$1" WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# Creates the prefix of wine_environment and leaves a persistent wineserver
# running for it. Every step bounded: a Wine that hangs fails what runs in
# it instead of the run.
wine_prefix_create() {
    local booted=$SECONDS
    timeout -k 10 600 "$WINE64" wineboot -i </dev/null >/dev/null 2>&1 || true
    timeout 300 wineserver -w || echo "==> the Wine prefix's wineserver was still running after 300 s"
    # With no window manager Wine waits two seconds for each window that
    # closes, for a manager's answer that never comes; unmanaged windows
    # close at once.
    timeout -k 10 120 "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
        </dev/null >/dev/null 2>&1 || echo "==> could not turn Wine's managed windows off"
    # Wine's own Tahoma and Marlett in the prefix's fonts folder, where the
    # system's font for dialogs ("MS Shell Dlg") and the title-bar glyphs
    # are looked for first.
    local font
    for font in tahoma.ttf tahomabd.ttf marlett.ttf; do
        [ -f "/usr/share/wine/fonts/$font" ] && cp "/usr/share/wine/fonts/$font" "$WINEPREFIX/drive_c/windows/Fonts/"
    done
    timeout 300 wineserver -w || true
    # A persistent wineserver, warmed by a first program whose standard
    # streams go nowhere: the background programs Wine starts with it
    # (services, device manager) inherit those streams instead of a
    # caller's output pipe, on which the caller would otherwise wait for ever.
    wineserver -p </dev/null >/dev/null 2>&1
    timeout -k 10 300 "$WINE64" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
    echo "==> Wine prefix ready: $((SECONDS - booted)) s"
}

# Ends the prefix's wineserver and removes the prefix.
wine_prefix_remove() {
    [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] || return 0
    timeout 60 wineserver -k >/dev/null 2>&1 || true
    timeout 60 wineserver -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}

# The Windows path of a Linux file, as the prefix's programs see it.
wine_path() {  # linux-path
    printf 'Z:%s' "$(realpath -m "$1" | tr '/' '\\')"
}

# The prefix's processes, one a line: name, parent's id, id (Wine's wmic,
# whose UTF-16 output is made UTF-8). Bounded by `seconds` (60 by default).
wine_processes() {  # [seconds]
    timeout -k 5 "${1:-60}" "$WINE64" wmic process get Name,ParentProcessId,ProcessId </dev/null 2>/dev/null |
        iconv -f UTF-16 -t UTF-8 2>/dev/null | tr -d '\r' | awk 'NR > 1 && NF == 3 { print $1, $2, $3 }'
}

# A throw-away Wine prefix on an X server of its own, as the stages and the
# screenshot and bench scripts use it: the X server started, the prefix
# made (`name` in its folder's name) and booted. wine_session_end takes both
# away; it is registered with at_exit here, so that an interrupted run
# removes them too. A stage first declares
#   local -x DISPLAY WAYLAND_DISPLAY WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
# so that what this sets is the stage's only. Fails when no X server starts.
WINE_SESSION_PREFIX=""
wine_session_start() {  # name
    at_exit wine_session_end
    DISPLAY="" WAYLAND_DISPLAY=""
    xvfb_start || return 1
    WINE_SESSION_PREFIX="$(mktemp -d "${TMPDIR:-/tmp}/tapirel-$1.XXXXXX")" || return 1
    wine_environment "$WINE_SESSION_PREFIX"
    wine_prefix_create
}

# Ends the session's wineserver, removes its prefix and stops its X server;
# nothing to do when there is none.
wine_session_end() {
    if [ -n "$WINE_SESSION_PREFIX" ]; then
        WINEPREFIX="$WINE_SESSION_PREFIX" wine_prefix_remove
    fi
    WINE_SESSION_PREFIX=""
    xvfb_stop
}
