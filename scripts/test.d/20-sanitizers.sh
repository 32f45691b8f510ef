# The window-free code again under AddressSanitizer and UndefinedBehaviorSanitizer.
if configure_and_build "$ROOT/build/asan" --preset asan; then
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$ROOT/build/asan" -LE realwine
else
    count_stage_failure "build of build/asan"
fi
