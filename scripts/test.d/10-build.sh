# The program and every test, warnings as errors; benchmarks are built so
# they keep compiling, and run by scripts/bench.
configure_and_build "$ROOT/build/ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAPIREL_WERROR=ON \
    -DTAPIREL_BUILD_BENCHMARKS=ON
# Real Wine is the Windows stage's business: it runs that label in its prefix.
run_ctest "$ROOT/build/ci" -LE realwine
