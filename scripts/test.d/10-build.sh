# The program and every test, warnings as errors; benchmarks are built so
# they keep compiling, and run by scripts/bench.
if configure_and_build "$ROOT/build/ci" --preset ci; then
    # Real Wine is the Windows stage's business: it runs that label in its prefix.
    run_ctest "$ROOT/build/ci" -LE realwine
else
    count_stage_failure "build of build/ci"
fi
