# The Windows program's start-up under Wine: the time from starting
# tapirel-xp.exe to its window "Tapirel XP" on the X server, against the
# same for a bare Qt window of the main window's shape built with the same
# Qt (tests/support/StartupFloor.cpp), both from one folder with the same
# DLLs, under one warm wineserver, in interleaved runs. Sourced by
# scripts/bench (bash scripts/bench windows [RUNS]).
source "$ROOT/scripts/windows-qt.sh"
source "$ROOT/scripts/wine.sh"

# Milliseconds from starting `exe` to a visible window named `title`, or
# nothing when none came within 60 s; the program is ended afterwards.
_bench_start_ms() {  # exe title
    local exe="$1" title="$2" start window="" pid _
    start="$(date +%s%N)"
    "$WINE64" "$exe" </dev/null >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 6000); do
        window="$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)" || true
        [ -n "$window" ] && break
        sleep 0.01
    done
    local ms=$((($(date +%s%N) - start) / 1000000))
    timeout -k 10 60 "$WINE64" taskkill /f /im "$(basename "$exe")" </dev/null >/dev/null 2>&1 || true
    timeout 30 tail --pid="$pid" -f /dev/null 2>/dev/null || kill "$pid" 2>/dev/null || true
    [ -n "$window" ] && echo "$ms"
}

_bench_median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

bench_windows() {  # [runs]
    local runs="${1:-11}"
    ensure_windows_qt
    ensure_packages "${WINE_PACKAGES[@]}"
    local -x TAPIREL_WINDOWS_QT="$WINDOWS_QT_PREFIX"
    local build="${TAPIREL_BENCH_BUILD:-$ROOT/build/bench-windows}"
    cmake -S "$ROOT" -B "$build" --preset windows-release -DTAPIREL_BUILD_TESTS=ON >/dev/null
    cmake --build "$build" -j "$JOBS" --target tapirel-xp tapirel_startup_floor
    # The program folder as users get it, and the bare window in it.
    local folder
    folder="$(mktemp -d)"
    cmake --install "$build" --prefix "$folder" --strip >/dev/null
    cp "$build/tests/tapirel_startup_floor.exe" "$folder/"

    at_exit "rm -rf '$folder'"
    wine_session_start bench
    # One start of each first, not counted: the first start reads the files.
    _bench_start_ms "$folder/tapirel-xp.exe" "Tapirel XP" >/dev/null || true
    _bench_start_ms "$folder/tapirel_startup_floor.exe" "Fenetre nue" >/dev/null || true

    local program=() floor=() i ms
    for ((i = 0; i < runs; i++)); do
        # Interleaved, each first in turn, so that a slower moment of a
        # shared machine falls on both.
        local order=(program floor)
        [ $((i % 2)) -eq 1 ] && order=(floor program)
        local which
        for which in "${order[@]}"; do
            if [ "$which" = program ]; then
                ms="$(_bench_start_ms "$folder/tapirel-xp.exe" "Tapirel XP")" && program+=("$ms")
            else
                ms="$(_bench_start_ms "$folder/tapirel_startup_floor.exe" "Fenetre nue")" && floor+=("$ms")
            fi
        done
    done
    local program_median floor_median
    program_median="$(printf '%s\n' "${program[@]}" | _bench_median)"
    floor_median="$(printf '%s\n' "${floor[@]}" | _bench_median)"
    echo "tapirel-xp.exe to its window: ${program[*]} ms; median $program_median ms"
    echo "bare Qt window to its window: ${floor[*]} ms; median $floor_median ms"
    awk -v p="$program_median" -v f="$floor_median" 'BEGIN { printf "ratio: %.2f\n", p / f }'
}
