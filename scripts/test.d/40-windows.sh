# The Windows side: everything without Qt cross-built with MinGW-w64 (the
# window-free code, the Windows backends of program start, registry,
# existence test and clock, the program file's resources) and its tests run
# under wine64 against the real Windows calls, in a throw-away Wine prefix.
# Then, in the same prefix, the native Linux backends against that real
# Wine (tests/platform/wine/RealWineBridgeTest.cpp, label realwine).
ensure_packages wine wine64 g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest

_windows_prefix=""

# Ends the prefix's wineserver and removes the prefix, whatever happened.
# Runs again at the script's end (at_exit), where it finds nothing to do.
_windows_cleanup() {
    if [ -n "$_windows_prefix" ] && [ -d "$_windows_prefix" ]; then
        WINEPREFIX="$_windows_prefix" timeout 60 wineserver -k >/dev/null 2>&1 || true
        WINEPREFIX="$_windows_prefix" timeout 60 wineserver -w >/dev/null 2>&1 || true
        rm -rf "$_windows_prefix"
    fi
    _windows_prefix=""
}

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
    cp "$1/tests/platform/windows/tapirel_start_probe.exe" "$WINEPREFIX/drive_c/tapirel/probe.exe"
    TAPIREL_REAL_WINE_PREFIX="$WINEPREFIX" TAPIREL_REAL_WINE_PROBE='C:\tapirel\probe.exe' \
        run_ctest "$native" -L realwine
}

windows_stage() {
    local started=$SECONDS
    local build="${TAPIREL_WINDOWS_BUILD:-$ROOT/build/windows}"
    local wine64
    wine64="$(command -v wine64 || echo /usr/lib/wine/wine64)"

    if ! configure_and_build "$build" --preset windows; then
        echo "==> Windows cross build failed"
        TOTAL_FAILED=$((TOTAL_FAILED + 1))
        return 0
    fi
    echo "==> Windows cross build: $((SECONDS - started)) s"

    # Wine's settings for this stage only (local -x: exported, and gone when
    # the function returns). No display: the tests open no window, and Wine
    # must not look for one. No Mono or Gecko install, no Wine debug output.
    local -x WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    local -x DISPLAY="" WAYLAND_DISPLAY=""
    _windows_prefix="$(mktemp -d "${TMPDIR:-/tmp}/tapirel-wine.XXXXXX")"
    local -x WINEPREFIX="$_windows_prefix"
    at_exit _windows_cleanup

    # A fresh prefix, then wait until its wineserver has written it and ended.
    # Bounded: a Wine that hangs fails the stage's tests instead of the run.
    local booted=$SECONDS
    timeout -k 10 600 "$wine64" wineboot -i </dev/null >/dev/null 2>&1 || true
    timeout 300 wineserver -w || echo "==> the Wine prefix's wineserver was still running after 300 s"
    echo "==> Wine prefix ready: $((SECONDS - booted)) s"

    # A persistent wineserver, warmed by a first program whose standard
    # streams go nowhere: the background programs Wine starts with it
    # (services, device manager) inherit those streams instead of ctest's
    # output pipe, on which ctest would otherwise wait for ever.
    wineserver -p
    timeout -k 10 300 "$wine64" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true

    run_ctest "$build"
    local bridged=$SECONDS
    _windows_real_wine "$build"
    echo "==> real Wine bridge: $((SECONDS - bridged)) s"

    _windows_cleanup
    echo "==> Windows stage: $((SECONDS - started)) s"
}

windows_stage
