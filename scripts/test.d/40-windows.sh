# The Windows side: the whole program cross-built with MinGW-w64 against the
# Qt for Windows of scripts/windows-qt.sh (built into its cache the first
# time, about 25 minutes), and every test of that build run under wine64 in
# a throw-away Wine prefix, on an X server without a screen: the window-free
# code, the Windows backends against Wine's real calls, the resource script
# and manifest, the install rules, every window test on Qt's real windows
# platform plugin, and the real windows on the real backends end to end
# (tests/app/platform/windows/EndToEndTest.cpp). Then, in the same prefix, the
# native Linux backends against that real Wine
# (tests/app/platform/wine/RealWineBridgeTest.cpp, label realwine).
source "$ROOT/scripts/windows-qt.sh"
source "$ROOT/scripts/wine.sh"
ensure_packages g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest "${WINE_PACKAGES[@]}"

# The Linux program start and registry reader of the native build, with the
# real `wine`: the cross-built start probe is put in the prefix at
# C:\tapirel\probe.exe, and the test gets the prefix and that path.
_windows_real_wine() {  # windows-build
    local native="${TAPIREL_NATIVE_BUILD:-$ROOT/build/ci}"
    local status=0
    # The configuration of stage 10, so that its build folder is reused as it is.
    cmake -S "$ROOT" -B "$native" --preset ci >/dev/null || status=$?
    [ "$status" -ne 0 ] || cmake --build "$native" -j "$JOBS" --target real_wine_bridge_test || status=$?
    if [ "$status" -ne 0 ]; then
        echo "==> real Wine bridge build failed"
        TOTAL_FAILED=$((TOTAL_FAILED + 1))
        return 0
    fi
    mkdir -p "$WINEPREFIX/drive_c/tapirel"
    cp "$1/tests/app/platform/windows/tapirel_start_probe.exe" "$WINEPREFIX/drive_c/tapirel/probe.exe"
    TAPIREL_REAL_WINE_PREFIX="$WINEPREFIX" TAPIREL_REAL_WINE_PROBE='C:\tapirel\probe.exe' \
        run_ctest "$native" -L realwine
}

windows_stage() {
    local started=$SECONDS
    local build="${TAPIREL_WINDOWS_BUILD:-$ROOT/build/windows}"

    if ! ensure_windows_qt; then
        count_stage_failure "Qt for Windows could not be built"
        return 0
    fi
    echo "==> Qt for Windows: $WINDOWS_QT_PREFIX ($((SECONDS - started)) s)"
    local -x TAPIREL_WINDOWS_QT="$WINDOWS_QT_PREFIX"

    local built=$SECONDS
    if ! configure_and_build "$build" --preset windows; then
        count_stage_failure "Windows cross build"
        return 0
    fi
    echo "==> Windows cross build: $((SECONDS - built)) s"

    # The window tests need an X server for Wine; ctest's variables for this
    # stage only (local -x: exported, and gone when the function returns).
    local -x DISPLAY WAYLAND_DISPLAY WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
    if ! wine_session_start wine; then
        count_stage_failure "no X server for the Windows window tests"
        return 0
    fi

    local tested=$SECONDS
    # Wine now and then fails to start a program at all: a test case then
    # ends at once with no output, not even GoogleTest's first line (seen
    # once in some thousand starts, on a case that passes on every other
    # run). A case that fails here runs once more, and fails only if it
    # fails again; the Linux stages give no second try.
    run_ctest "$build" --repeat until-pass:2
    echo "==> Windows tests under Wine: $((SECONDS - tested)) s"
    local bridged=$SECONDS
    _windows_real_wine "$build"
    echo "==> real Wine bridge: $((SECONDS - bridged)) s"

    wine_session_end
    echo "==> Windows stage: $((SECONDS - started)) s"
}

windows_stage
