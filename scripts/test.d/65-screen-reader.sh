# The program used from outside as a blind user uses it: a screen reader's
# calls (pyatspi) on the desktop's accessibility bus (at-spi2-core), once
# under X11 (Xvfb with the openbox window manager) and once under Wayland
# (weston's headless backend). The scenarios (tests/screenreader/) read the
# windows and controls, press them, read the calculator's readout and the
# date window's labels back, and check that nothing under an open window
# acts and that the program ends cleanly. The program runs as an
# unprivileged user (tests/screenreader/run.sh): its date window can set the
# system clock, and CI runs as root. Each scenario on each display server is
# one passed or failed test; a process of the session left running fails one
# more. The program is stage 10's build.
ensure_packages "${SCREEN_READER_PACKAGES[@]}"

screen_reader_stage() {
    local started=$SECONDS
    local build="${TAPIREL_SCREEN_READER_BUILD:-$ROOT/build/ci}"
    local status=0
    [ -f "$build/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$build" --preset ci >/dev/null || status=$?
    [ "$status" -ne 0 ] || cmake --build "$build" -j "$JOBS" --target tapirel-xp || status=$?
    if [ "$status" -ne 0 ]; then
        count_stage_failure "build of the program in $build"
        return 0
    fi

    local kind log expected passed failed left
    for kind in x11 wayland; do
        local step=$SECONDS
        log="$(mktemp)"
        status=0
        bash "$ROOT/tests/screenreader/run.sh" "$kind" "$build/app/tapirel-xp" "$build/screen-reader/$kind" 2>&1 |
            tee "$log" || status=$?
        expected="$(sed -n 's/^scenarios: \([0-9]*\) on .*/\1/p' "$log" | head -n 1)"
        passed="$(grep -c '^PASS ' "$log" || true)"
        failed="$(grep -c '^FAIL ' "$log" || true)"
        left="$(grep -c '^LEFT ' "$log" || true)"
        rm -f "$log"
        TOTAL_PASSED=$((TOTAL_PASSED + passed))
        TOTAL_FAILED=$((TOTAL_FAILED + failed))
        # Scenarios that never reported (the session could not start, or
        # stopped half way) count as failed, and so does a session that
        # failed or left something running.
        if [ -z "$expected" ] || [ $((passed + failed)) -lt "$expected" ]; then
            count_stage_failure "screen reader on $kind: $((passed + failed)) of ${expected:-?} scenarios reported"
            [ -z "$expected" ] || TOTAL_FAILED=$((TOTAL_FAILED + expected - passed - failed - 1))
        elif [ "$status" -ne 0 ]; then
            count_stage_failure "screen reader on $kind: the session ended with status $status"
        fi
        [ "$left" -eq 0 ] || count_stage_failure "screen reader on $kind: $left process(es) of the session left running"
        echo "==> screen reader on $kind: $passed passed, $failed failed ($((SECONDS - step)) s);" \
            "logs and pictures in $build/screen-reader/$kind"
    done
    echo "==> screen reader stage: $((SECONDS - started)) s"
}

screen_reader_stage
