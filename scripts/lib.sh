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
# What the window-free tests and benchmarks add; the install check validates
# the desktop entry and the metainfo with the last two.
TEST_PACKAGES=(googletest libgmock-dev libbenchmark-dev desktop-file-utils appstream)
# What scripts/package adds: dpkg-shlibdeps, which finds the package's
# library dependencies, and dpkg-buildflags, Debian's hardening flags.
PACKAGE_PACKAGES=(dpkg-dev)
# What the package stage checks the package with: lintian, the desktop's
# validators, and an X server without a screen with tools to find windows
# and read their properties.
PACKAGE_CHECK_PACKAGES=(lintian desktop-file-utils appstream xvfb xauth xdotool x11-utils)
# What the screen reader stage drives the program with: the accessibility
# bus and the client library screen readers use (Debian's own Python), a
# session bus, an X server with a window manager and a tool to read what it
# offers, a headless Wayland compositor, and Qt's Wayland platform; under
# X11, a keyboard and a clipboard driven from outside.
SCREEN_READER_PACKAGES=(at-spi2-core python3-pyatspi dbus-daemon dbus-bin xvfb xauth x11-utils openbox weston
                        qt6-wayland xdotool xclip)
# What scripts/screenshots adds: shrinking the pictures it writes, and
# cutting the Wayland ones (taken with the screen reader's session) to
# their windows.
SCREENSHOT_PACKAGES=(optipng python3-pil "${SCREEN_READER_PACKAGES[@]}")

# Fails, without building, when the configuration fails. Stages call it as
# an `if` or `||` condition, where `set -e` does not stop at the failed
# configuration, hence the explicit return.
# Configures in `builddir` and builds; the arguments are CMake's, usually
# `--preset NAME`: CMakePresets.json holds each build's settings, so an IDE
# that opens the preset builds what the scripts and CI build.
configure_and_build() {  # builddir cmake-args...
    local dir="$1"; shift
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null || return
    cmake --build "$dir" -j "$JOBS"
}

# What runs when the script ends, however it ends (a failed command under
# `set -e`, an unset variable, a signal): a stage's clean-up, the closing
# count of scripts/test. The last one added runs first.
_exit_actions=()
_exit_status=0
_run_exit_actions() {
    _exit_status=$?
    local i
    for ((i = ${#_exit_actions[@]} - 1; i >= 0; i--)); do
        eval "${_exit_actions[i]}" || true
    done
}
at_exit() {  # command
    _exit_actions+=("$1")
    trap _run_exit_actions EXIT
}

# Counts something that stopped a stage before its tests (a build that
# failed, say) as one failed test, so the stage still shows in the count.
count_stage_failure() {  # what failed
    echo "==> FAILED: $*"
    TOTAL_FAILED=$((TOTAL_FAILED + 1))
}

# Runs `command` until it succeeds or `seconds` have passed, by the clock
# rather than by rounds: a round that is slow (a call to Wine, say) does
# not stretch the bound. WAIT_LEFT holds the seconds left, for a command
# that bounds its own calls by it; a round that has started is not cut
# short, so the wait ends at most one such call after its deadline.
wait_until() {  # seconds command...
    local deadline=$((SECONDS + $1))
    shift
    while :; do
        WAIT_LEFT=$((deadline - SECONDS))
        [ "$WAIT_LEFT" -gt 0 ] || WAIT_LEFT=1
        "$@" && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

TOTAL_PASSED=0
TOTAL_FAILED=0
# Tests that did not run for want of something (a GoogleTest case that calls
# GTEST_SKIP, a Qt test whose initTestCase skips): neither passed nor failed.
TOTAL_SKIPPED=0
# A test without a TIMEOUT property of its own gets this many seconds (the
# project's tests carry one: tests/CMakeLists.txt); a test over its time is
# killed and counts as failed.
TEST_TIMEOUT="${TAPIREL_TEST_TIMEOUT:-300}"
# The whole ctest run, should ctest itself hang (on a process a test left
# behind that holds its output pipe, say).
CTEST_RUN_TIMEOUT="${TAPIREL_CTEST_RUN_TIMEOUT:-3600}"

# Runs ctest in a build folder and adds its counts to the totals. ctest counts
# a skipped test among the passed ones ("100% tests passed") and lists it
# under "The following tests did not run" as "(Skipped)": those are counted
# apart.
run_ctest() {  # builddir [ctest-args...]
    local dir="$1"; shift
    local log
    log="$(mktemp)"
    local status=0
    (cd "$dir" && timeout -k 30 "$CTEST_RUN_TIMEOUT" ctest --output-on-failure -j "$JOBS" \
        --timeout "$TEST_TIMEOUT" "$@") 2>&1 | tee "$log" || status=$?
    local line
    line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)"
    local skipped
    skipped="$(awk '/^The following tests did not run:/ { list = 1; next }
                    list && /^[[:space:]]*$/ { list = 0 }
                    list && /\(Skipped\)$/ { n++ }
                    END { print n + 0 }' "$log")"
    rm -f "$log"
    if [ -z "$line" ]; then
        echo "==> no test result from $dir"
        TOTAL_FAILED=$((TOTAL_FAILED + 1))
        return 0
    fi
    local failed total
    failed="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")"
    total="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")"
    TOTAL_PASSED=$((TOTAL_PASSED + total - failed - skipped))
    TOTAL_FAILED=$((TOTAL_FAILED + failed))
    TOTAL_SKIPPED=$((TOTAL_SKIPPED + skipped))
    [ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || TOTAL_FAILED=$((TOTAL_FAILED + 1))
}
