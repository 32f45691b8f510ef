# Shared helpers for the project's scripts; sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# Runs a command as root: directly when we are root, through sudo otherwise.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

_apt_updated=0
# Installs the Debian packages among the arguments that are not installed yet.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ "${#missing[@]}" -eq 0 ] && return 0
    echo "==> installing: ${missing[*]}"
    if [ "$_apt_updated" -eq 0 ]; then
        as_root apt-get update -qq
        _apt_updated=1
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What building and starting the program needs.
BUILD_PACKAGES=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
                libqt6dbus6 libgl-dev fonts-dejavu-core fonts-liberation fonts-urw-base35 dbus)
# What the window-free tests and benchmarks add.
TEST_PACKAGES=(googletest libgmock-dev libbenchmark-dev desktop-file-utils)
# What scripts/screenshots adds: shrinking the pictures it writes.
SCREENSHOT_PACKAGES=(optipng)

configure_and_build() {  # builddir cmake-args...
    local dir="$1"; shift
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
}

TOTAL_PASSED=0
TOTAL_FAILED=0
# Runs ctest in a build folder and adds its counts to the totals.
run_ctest() {  # builddir [ctest-args...]
    local dir="$1"; shift
    local log
    log="$(mktemp)"
    local status=0
    (cd "$dir" && ctest --output-on-failure -j "$JOBS" "$@") 2>&1 | tee "$log" || status=$?
    local line
    line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)"
    rm -f "$log"
    if [ -z "$line" ]; then
        echo "==> no test result from $dir"
        TOTAL_FAILED=$((TOTAL_FAILED + 1))
        return 0
    fi
    local failed total
    failed="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")"
    total="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")"
    TOTAL_PASSED=$((TOTAL_PASSED + total - failed))
    TOTAL_FAILED=$((TOTAL_FAILED + failed))
    [ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || TOTAL_FAILED=$((TOTAL_FAILED + 1))
}
