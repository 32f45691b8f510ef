# The window-free code again under AddressSanitizer and UndefinedBehaviorSanitizer.
configure_and_build "$ROOT/build/asan" -DCMAKE_BUILD_TYPE=Debug -DTAPIREL_WERROR=ON \
    -DTAPIREL_BUILD_GUI=OFF -DTAPIREL_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$ROOT/build/asan" -LE realwine
