# The Windows setup program, checked as a Windows user would meet it, under
# Wine in a throw-away prefix on an X server without a screen: made by
# `bash scripts/package windows`; installed silently (/S) with every file of
# the zip under C:\Program Files\Tapirel XP, the Start menu shortcut and
# the Add/Remove Programs entry in place, and no program started; the
# installed tapirel-xp.exe, started with nothing but its folder, maps its
# window "Tapirel XP"; the silent uninstall removes everything the setup
# made and keeps a file the user put in the folder; the setup run through
# its pages starts the program from its finish page through the shell, not
# as its own child. Each step is one passed or failed test, and every wait
# is bounded by a deadline in seconds.
source "$ROOT/scripts/wine.sh"
ensure_packages "${WINE_PACKAGES[@]}" unzip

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

# The Add/Remove Programs entry gone: the uninstaller removes it last,
# after the files and the shortcut. Bounded by what is left of the wait.
_setup_entry_gone() {
    [[ "$(_setup_entry "$WAIT_LEFT")" != *DisplayName* ]]
}

# The values of the Add/Remove Programs entry, as `reg query` prints them;
# bounded by `seconds` (60 by default).
_setup_entry() {  # [seconds]
    timeout -k 5 "${1:-60}" "$WINE64" reg query \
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

# Whether the prefix runs a process named `name`.
_setup_running() {  # name
    wine_processes | awk -v name="$1" 'tolower($1) == tolower(name) { found = 1 } END { exit !found }'
}

# The setup program as a user runs it, with its pages: each Return presses
# the page's default button (Suivant, Installer, then Fermer on the finish
# page, whose "Lancer Tapirel XP" is ticked) until the setup has ended.
# Prints the setup's process id and that of the parent of the tapirel-xp.exe
# it leaves running; fails when either is not seen in time.
_setup_interactive() {  # setup-file
    local name
    name="$(basename "$1")"
    "$WINE64" "$1" </dev/null >/dev/null 2>&1 &
    local pid=$! setup="" window=""
    wait_until 120 _setup_window_shown || return 1
    local line
    _setup_find_setup() {
        line="$(wine_processes "$WAIT_LEFT" | awk -v name="$name" 'tolower($1) == tolower(name) { print $3; exit }')"
        [ -n "$line" ]
    }
    wait_until 60 _setup_find_setup || { kill "$pid" 2>/dev/null; return 1; }
    setup="$line"
    _setup_press_until_ended() {
        kill -0 "$pid" 2>/dev/null || return 0
        xdotool key Return 2>/dev/null || true
        sleep 2
        ! kill -0 "$pid" 2>/dev/null
    }
    wait_until 180 _setup_press_until_ended || { kill "$pid" 2>/dev/null; return 1; }
    _setup_find_program() {
        line="$(wine_processes "$WAIT_LEFT" | awk '$1 == "tapirel-xp.exe" { print $2; exit }')"
        [ -n "$line" ]
    }
    wait_until 120 _setup_find_program || return 1
    echo "$setup $line"
}

_setup_window_shown() {
    [ -n "$(xdotool search --onlyvisible --name '^Installation de Tapirel XP' 2>/dev/null | head -n 1)" ]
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

    local -x DISPLAY WAYLAND_DISPLAY WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
    if ! wine_session_start setup; then
        count_stage_failure "no X server for the setup program"
        return 0
    fi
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

    # /S shows no finish page, so it starts nothing: no program started by
    # an administrator's setup.
    status=0
    if _setup_running tapirel-xp.exe; then
        echo "the silent setup left tapirel-xp.exe running"
        status=1
    fi
    _setup_count "$status" "the silent install starts no program"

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

    # The uninstaller removes what the setup made and nothing else: a file
    # of the user's in the program folder stays, and with it the folder.
    # It returns at once and finishes from a copy of itself in the
    # temporary folder: wait for the entry, which it removes last, to go.
    status=0
    local mine="$folder/mes notes.txt"
    echo "à garder" >"$mine"
    timeout -k 10 120 "$WINE64" 'C:\Program Files\Tapirel XP\uninstall.exe' /S </dev/null >/dev/null 2>&1 || status=$?
    wait_until 120 _setup_entry_gone || status=1
    local left
    left="$( [ -d "$folder" ] && cd "$folder" && find . -mindepth 1 | sed 's#^\./##' | LC_ALL=C sort)"
    if [ "$status" -ne 0 ] || [ "$left" != "mes notes.txt" ] || [ "$(cat "$mine" 2>/dev/null)" != "à garder" ] ||
        [ -e "$shortcut" ] || [[ "$(_setup_entry)" == *DisplayName* ]]; then
        echo "uninstall exit status $status; left in the folder (only \"mes notes.txt\" should be):"
        head -n 20 <<<"$left"
        [ ! -e "$shortcut" ] || echo "the shortcut is still there"
        [[ "$(_setup_entry)" != *DisplayName* ]] || echo "the Add/Remove Programs entry is still there"
        status=1
    fi
    _setup_count "$status" "silent uninstall removes every file, shortcut and registry entry it made, and keeps the user's file and folder"
    rm -f "$mine"

    # The setup as a user runs it, through its pages: the finish page's
    # "Lancer Tapirel XP" starts the program through the running shell, not
    # as a child of the setup, which runs as administrator. (Wine has no
    # administrator rights to drop: that the program then runs without them
    # shows on Windows only.)
    status=0
    local ids
    ids="$(_setup_interactive "$setup")" || status=1
    local setup_id="${ids%% *}" parent_id="${ids##* }"
    if [ "$status" -ne 0 ] || [ -z "$ids" ] || [ "$setup_id" = "$parent_id" ]; then
        echo "setup process ${setup_id:-unseen}, parent of tapirel-xp.exe ${parent_id:-unseen}"
        wine_processes | head -n 30
        status=1
    fi
    timeout -k 10 60 "$WINE64" taskkill /f /im tapirel-xp.exe </dev/null >/dev/null 2>&1 || true
    _setup_count "$status" "the finish page starts the program through the shell, not from the setup (setup $setup_id, parent $parent_id)"

    wine_session_end
    echo "==> Windows setup stage: $((SECONDS - started)) s"
}

windows_setup_stage
