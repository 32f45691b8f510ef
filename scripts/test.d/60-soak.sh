# The whole program under AddressSanitizer and LeakSanitizer: the soak's
# seeded random walk of user actions over every window (tests/soak), with
# the platform faked. Set TAPIREL_SOAK_SEED to walk another way.
soak_stage() {
    local build="${TAPIREL_SOAK_BUILD:-$ROOT/build/soak}"
    local status=0
    cmake -S "$ROOT" -B "$build" --preset soak \
        -DTAPIREL_SOAK_SEED="${TAPIREL_SOAK_SEED:-20030928}" >/dev/null || status=$?
    # Only the soak, the program's end with windows open, and what they
    # link: the other tests run in other stages.
    [ "$status" -ne 0 ] || cmake --build "$build" -j "$JOBS" --target tapirel_soak modal_chain_test || status=$?
    if [ "$status" -ne 0 ]; then
        echo "==> soak build failed"
        TOTAL_FAILED=$((TOTAL_FAILED + 1))
        return 0
    fi
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        run_ctest "$build" -L soak --verbose
}
soak_stage
