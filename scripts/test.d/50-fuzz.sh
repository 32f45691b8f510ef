# The window-free code under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer: every harness in fuzz/ runs for a bounded time
# from its committed seed corpus. A crash, a sanitizer report, a broken
# invariant or a hang is a finding and counts as a failed test; each clean
# harness counts as one passed test.
ensure_packages clang-14 libclang-rt-14-dev

fuzz_stage() {
    local build="${TAPIREL_FUZZ_BUILD:-$ROOT/build/fuzz}"
    local seconds="${TAPIREL_FUZZ_SECONDS:-60}"
    local status=0
    configure_and_build "$build" --preset fuzz || status=$?
    if [ "$status" -ne 0 ] || [ ! -s "$build/fuzz/harnesses.txt" ]; then
        echo "==> fuzz build failed"
        TOTAL_FAILED=$((TOTAL_FAILED + 1))
        return 0
    fi

    local artifacts="$build/findings"
    mkdir -p "$artifacts"
    local name exe seeds max_len
    while read -r name exe seeds max_len; do
        [ -n "$name" ] || continue
        # libFuzzer adds what it finds to its first folder: a scratch copy of
        # the seeds, so the committed corpus is never written.
        local work log
        work="$(mktemp -d)"
        log="$(mktemp)"
        cp -r "$seeds/." "$work/"
        local seeded
        seeded="$(find "$work" -type f | wc -l)"
        local length=()
        [ "${max_len:-0}" -eq 0 ] || length=(-max_len="$max_len")
        status=0
        # libFuzzer stops itself after its time; `timeout` also ends a run
        # that hangs outside any one input (a finding too: exit 124).
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 timeout -k 10 $((seconds + 300)) \
            "$exe" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "${length[@]}" \
            -artifact_prefix="$artifacts/$name-" "$work" >"$log" 2>&1 || status=$?

        local runs rate done_line cov ft corp
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
        rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
        done_line="$(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -n 1 || true)"
        cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")"
        ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")"
        corp="$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$done_line")"
        if [ "$status" -eq 0 ] && grep -q '^Done [0-9]* runs' "$log"; then
            echo "==> fuzz $name: clean; ${runs:-?} runs in ${seconds} s, ${rate:-?} exec/s," \
                 "coverage ${cov:-?} edges / ${ft:-?} features, corpus ${seeded} seeds -> ${corp:-?} inputs"
            TOTAL_PASSED=$((TOTAL_PASSED + 1))
        else
            echo "==> fuzz $name: FINDING (exit $status) after ${runs:-?} runs; input kept in $artifacts/"
            grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|RELOAD)' "$log" | tail -n 60
            TOTAL_FAILED=$((TOTAL_FAILED + 1))
        fi
        rm -rf "$work" "$log"
    done <"$build/fuzz/harnesses.txt"
}
fuzz_stage
