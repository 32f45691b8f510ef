# The Windows setup program, checked as a Windows user would meet it, under
# Wine in a throw-away prefix on an X server without a screen: made by
# `bash scripts/package windows`; installed silently (/S) with every file of
# the zip under C:\Program Files\Tapirel XP, the Start menu shortcut and
# the Add/Remove Programs entry in place; the installed tapirel-xp.exe,
# started with nothing but its folder, maps its window "Tapirel XP"; the
# silent uninstall leaves nothing of it. Each step is one passed or failed
# test, and bounded in time.
source "$ROOT/scripts/wine.sh"
ensure_packages "${WINE_PACKAGES[@]}" unzip

_setup_prefix=""

_setup_cleanup() {
    if [ -n "$_setup_prefix" ]; then
        WINEPREFIX="$_setup_prefix" wine_prefix_remove
    fi
    _setup_prefix=""
    xvfb_stop
}

_setup_count() {  # status what
    if [ "$1" -eq 0 ]; then
        TOTAL_PASSED=$((TOTAL_PASSED + 1))
        echo "==> Windows setup: $2: passed ($((SECONDS - _setup_step)) s)"
    else
        TOTAL_FAILED=$((TOTAL_FAILED + 1))
        echo "==> Windows setup: $2: FAILED ($((SECONDS - _setup_step)) s)"
    fi
    _setup_step=$SECONDS
}

# Waits until `command` succeeds, `seconds` at most.
_setup_wait() {  # seconds command...
    local limit=$(($1 * 10))
    shift
    local _
    for _ in $(seq 1 "$limit"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The folder, the shortcut and the Add/Remove Programs entry all gone (the
# uninstaller removes them in that order).
_setup_all_gone() {  # folder shortcut
    [ ! -e "$1" ] && [ ! -e "$2" ] && [[ "$(_setup_entry)" != *DisplayName* ]]
}

# The values of the Add/Remove Programs entry, as `reg query` prints them.
_setup_entry() {
    timeout -k 10 60 "$WINE64" reg query \
        'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tapirel XP' /reg:64 </dev/null 2>/dev/null |
        tr -d '\r'
}

# Starts the installed program as a user would (no Wine path to Qt, no Qt
# variables) and prints its window's id once "Tapirel XP" is mapped.
_setup_start() {  # exe
    env -u WINEPATH "$WINE64" "$1" </dev/null >/dev/null 2>&1 &
    local pid=$! window="" _
    for _ in $(seq 1 600); do
        window="$(xdotool search --onlyvisible --name '^Tapirel XP$' 2>/dev/null | head -n 1)" || true
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    timeout -k 10 60 "$WINE64" taskkill /f /im tapirel-xp.exe </dev/null >/dev/null 2>&1 || true
    timeout 30 tail --pid="$pid" -f /dev/null 2>/dev/null || kill "$pid" 2>/dev/null || true
    [ -n "$window" ] && echo "$window"
}

windows_setup_stage() {
    local started=$SECONDS
    _setup_step=$SECONDS
    local output status=0
    output="$(bash "$ROOT/scripts/package" windows)" || status=$?
    local setup zip
    setup="$(tail -n 1 <<<"$output")"
    zip="$(tail -n 2 <<<"$output" | head -n 1)"
    [ "$status" -eq 0 ] && [ -f "$setup" ] && [ -f "$zip" ] || status=1
    _setup_count "$status" "scripts/package windows writes the setup program and the zip"
    if [ "$status" -ne 0 ]; then return 0; fi
    echo "==> setup program $(du -h "$setup" | cut -f1), zip $(du -h "$zip" | cut -f1)"

    at_exit _setup_cleanup
    local -x DISPLAY="" WAYLAND_DISPLAY=""
    if ! xvfb_start; then
        count_stage_failure "no X server for the setup program"
        return 0
    fi
    _setup_prefix="$(mktemp -d "${TMPDIR:-/tmp}/tapirel-setup.XXXXXX")"
    local -x WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
    wine_environment "$_setup_prefix"
    wine_prefix_create
    _setup_step=$SECONDS

    local folder="$WINEPREFIX/drive_c/Program Files/Tapirel XP"
    local shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tapirel XP.lnk"
    # Silent install. A setup that starts but cannot run (a 32-bit one
    # without 32-bit Wine) "succeeds" at once having installed nothing:
    # what counts is the files, each one of the zip.
    status=0
    timeout -k 10 300 "$WINE64" "$setup" /S </dev/null >/dev/null 2>&1 || status=$?
    local expected installed unpacked
    unpacked="$(mktemp -d)"
    expected="$(cd "$unpacked" && unzip -q "$zip" && find . -type f | sed 's#^\./Tapirel XP/##' | LC_ALL=C sort)"
    rm -rf "$unpacked"
    installed="$( [ -d "$folder" ] && cd "$folder" && find . -type f ! -name uninstall.exe | sed 's#^\./##' |
                  LC_ALL=C sort)"
    if [ "$status" -ne 0 ] || [ -z "$expected" ] || [ "$expected" != "$installed" ] ||
        [ ! -f "$folder/uninstall.exe" ] || [ ! -f "$shortcut" ]; then
        echo "setup exit status $status; files missing or extra:"
        diff <(echo "$expected") <(echo "$installed") | head -n 20 || true
        [ -f "$shortcut" ] || echo "no Start menu shortcut"
        status=1
    fi
    _setup_count "$status" "silent install: every file, the uninstaller and the Start menu shortcut"

    local entry
    entry="$(_setup_entry)"
    status=0
    local value
    for value in 'DisplayName    REG_SZ    Tapirel XP' 'DisplayVersion    REG_SZ    1.0.0' \
                 'Publisher    REG_SZ    Tapirel XP developers' \
                 'DisplayIcon    REG_SZ    "C:\Program Files\Tapirel XP\tapirel-xp.exe",0' \
                 'UninstallString    REG_SZ    "C:\Program Files\Tapirel XP\uninstall.exe"' \
                 'QuietUninstallString    REG_SZ    "C:\Program Files\Tapirel XP\uninstall.exe" /S' \
                 'EstimatedSize    REG_DWORD    0x'; do
        if ! grep -qF "$value" <<<"$entry"; then
            echo "Add/Remove Programs entry lacks: $value"
            status=1
        fi
    done
    _setup_count "$status" "Add/Remove Programs entry"

    status=0
    local window
    window="$(_setup_start 'C:\Program Files\Tapirel XP\tapirel-xp.exe')" || status=1
    [ -n "$window" ] || status=1
    _setup_count "$status" "the installed tapirel-xp.exe maps its window \"Tapirel XP\""

    # The uninstaller returns at once and finishes from a copy of itself in
    # the temporary folder: wait for everything it removes to go.
    status=0
    timeout -k 10 120 "$WINE64" 'C:\Program Files\Tapirel XP\uninstall.exe' /S </dev/null >/dev/null 2>&1 || status=$?
    _setup_wait 120 _setup_all_gone "$folder" "$shortcut" || status=1
    if [ "$status" -ne 0 ]; then
        [ ! -e "$folder" ] || find "$folder" | head -n 20
        [ ! -e "$shortcut" ] || echo "the shortcut is still there"
        [[ "$(_setup_entry)" != *DisplayName* ]] || echo "the Add/Remove Programs entry is still there"
    fi
    _setup_count "$status" "silent uninstall leaves no file, shortcut or registry entry"

    _setup_cleanup
    echo "==> Windows setup stage: $((SECONDS - started)) s"
}

windows_setup_stage
