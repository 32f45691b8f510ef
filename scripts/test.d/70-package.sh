# The Debian package, checked as a distribution would check it: built by
# scripts/package, passed through lintian, installed with apt, started from
# /usr/bin under a virtual X server, with and without what it only
# recommends, its installed desktop entry and metainfo validated, then
# removed and purged leaving none of its files.
# Each step is one passed or failed test; a failed step does not stop the
# stage, and the stage never leaves the package installed.
ensure_packages "${PACKAGE_CHECK_PACKAGES[@]}"

# The lintian tags the package is allowed to carry; docs/install.md says
# why for each. Any other error or warning fails.
PACKAGE_LINTIAN_ACCEPTED=(initial-upload-closes-no-bugs)

_package_installed_here=0

_package_is_installed() {
    dpkg-query -W -f='${db:Status-Abbrev}' tapirel-xp 2>/dev/null | grep -q '^ii'
}

# Removes and purges the package if this stage installed it, whatever happened:
# run by the stage itself, and again when the script ends (at_exit), where it
# finds nothing left to do unless the stage was stopped half-way.
_package_cleanup() {
    if [ "$_package_installed_here" -eq 1 ]; then
        as_root timeout 300 env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq \
            -o DPkg::Lock::Timeout=120 tapirel-xp >/dev/null 2>&1 || true
    fi
    _package_installed_here=0
}

_package_count() {  # status what
    if [ "$1" -eq 0 ]; then
        TOTAL_PASSED=$((TOTAL_PASSED + 1))
        echo "==> package: $2: passed ($((SECONDS - _package_step)) s)"
    else
        TOTAL_FAILED=$((TOTAL_FAILED + 1))
        echo "==> package: $2: FAILED ($((SECONDS - _package_step)) s)"
    fi
    _package_step=$SECONDS
}

# Starts the installed program on the X server of xvfb-run, as a desktop
# would: no argument, a clean environment, a home of its own. Prints the
# class of its main window once that window is mapped, then ends it.
_package_start_script='
home="$(mktemp -d)"; mkdir -m 0700 "$home/run"
# Until the X server answers.
for _ in $(seq 1 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done
env -i DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" HOME="$home" XDG_RUNTIME_DIR="$home/run" \
    PATH=/usr/bin:/bin /usr/bin/tapirel-xp >"$home/log" 2>&1 &
pid=$!
window=""
for _ in $(seq 1 150); do
    window="$(xdotool search --onlyvisible --name "^Tapirel XP\$" 2>/dev/null | head -n 1)" || true
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [ -n "$window" ]; then
    xprop -id "$window" WM_CLASS | sed -n "s/^WM_CLASS(STRING) = \"\([^\"]*\)\".*/class=\1/p"
else
    echo "no window named Tapirel XP was mapped; the program said:"; cat "$home/log"
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
rm -rf "$home"
'

# Step 5. The files of qt6-translations-l10n cannot be removed for the check:
# the build and other tests use them. They are hidden instead, by an empty
# folder mounted over their folder in a mount namespace of the check's own,
# which nothing outside it sees; there the program runs as an unprivileged
# user (nobody, or the user running the tests). A machine that refuses mount
# namespaces skips the check, or fails it under CI.
_package_start_without_translations() {  # expected-class
    local what="/usr/bin/tapirel-xp maps its window without qt6-translations-l10n"
    local qm
    qm="$(dpkg-query -L qt6-translations-l10n 2>/dev/null | grep -m 1 '/qtbase_fr\.qm$' || true)"
    if [ -z "$qm" ]; then
        # Not installed, so step 4 already started the program without it.
        echo "==> package: qt6-translations-l10n is not installed; step 4 ran without it"
        _package_count 0 "$what"
        return 0
    fi
    if ! as_root unshare --mount --propagation private true 2>/dev/null; then
        if [ -n "${CI:-}" ]; then
            _package_count 1 "$what (no mount namespace on this machine)"
        else
            echo "==> package: $what: SKIPPED, this machine refuses mount namespaces (unshare --mount)"
            TOTAL_SKIPPED=$((TOTAL_SKIPPED + 1))
            _package_step=$SECONDS
        fi
        return 0
    fi
    local user=nobody
    [ "$(id -u)" -eq 0 ] || user="$(id -un)"
    local report status=0
    report="$(as_root timeout 90 unshare --mount --propagation private bash -c '
        folder="$1"; user="$2"; script="$3"
        empty="$(mktemp -d)"; chmod 0755 "$empty"; xlog="$(mktemp)"; chmod 0666 "$xlog"
        mount --bind "$empty" "$folder" || exit 1
        if [ -e "$folder/qtbase_fr.qm" ]; then echo "qtbase_fr.qm is still in $folder"; exit 1; fi
        status=0
        runuser -u "$user" -- xvfb-run -a -n $((100 + RANDOM % 800)) -e "$xlog" \
            -s "-screen 0 1024x768x24 -noreset" bash -c "$script" || status=$?
        [ "$status" -eq 0 ] || { echo "the X server said:"; cat "$xlog"; }
        umount "$folder"; rm -rf "$empty" "$xlog"
        exit "$status"' _ "$(dirname "$qm")" "$user" "$_package_start_script" 2>&1)" || status=$?
    if [ "$status" -ne 0 ] || [ -z "$1" ] || ! grep -qx "class=$1" <<<"$report"; then
        echo "$report"
        echo "expected a window of class '$1', started as $user with $(dirname "$qm") empty"
        status=1
    fi
    _package_count "$status" "$what"
}

package_stage() {
    local started=$SECONDS
    _package_step=$SECONDS
    local status log deb
    log="$(mktemp)"

    # 1. The package builds; scripts/package prints its path last.
    status=0
    timeout 1800 bash "$ROOT/scripts/package" 2>&1 | tee "$log" || status=$?
    deb="$(tail -n 1 "$log")"
    rm -f "$log"
    if [ "$status" -ne 0 ] || [[ "$deb" != /*.deb ]] || [ ! -f "$deb" ]; then
        _package_count 1 "scripts/package builds a .deb"
        return 0
    fi
    echo "==> package: $deb, $(stat -c %s "$deb") bytes"
    dpkg-deb -f "$deb" Depends Recommends Suggests
    _package_count 0 "scripts/package builds a .deb"

    # 2. lintian: no error, no warning but the accepted ones.
    status=0
    timeout 600 lintian --display-info --fail-on error,warning \
        --suppress-tags "$(IFS=,; echo "${PACKAGE_LINTIAN_ACCEPTED[*]}")" "$deb" || status=$?
    _package_count "$status" "lintian"

    # 3. apt installs it with what it depends on and recommends.
    at_exit _package_cleanup
    status=0
    [ "$_apt_updated" -eq 1 ] || as_root timeout 300 apt-get update -qq || status=$?
    _package_installed_here=1
    [ "$status" -ne 0 ] || as_root timeout 600 env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
        -o DPkg::Lock::Timeout=120 "$deb" >/dev/null || status=$?
    [ "$status" -ne 0 ] || _package_is_installed || status=$?
    _package_count "$status" "apt-get install ./$(basename "$deb")"
    if [ "$status" -ne 0 ]; then
        _package_cleanup
        return 0
    fi
    local files desktop metainfo
    files="$(dpkg-query -L tapirel-xp)"
    desktop="$(grep -E '^/usr/share/applications/[^/]+\.desktop$' <<<"$files" || true)"
    metainfo="$(grep -E '^/usr/share/metainfo/[^/]+\.metainfo\.xml$' <<<"$files" || true)"

    # 4. The installed program maps its main window, whose class is the one
    # the desktop entry names, so that a dock shows it as that entry.
    # -noreset: by default the X server resets when its last client leaves,
    # and a first xdotool search ending while the program still loads would
    # turn the program away. A display number away from the :99 that every
    # xvfb-run -a tries first.
    local report wmclass xlog
    xlog="$(mktemp)"
    status=0
    report="$(timeout 60 xvfb-run -a -n $((100 + RANDOM % 800)) -e "$xlog" -s "-screen 0 1024x768x24 -noreset" \
        bash -c "$_package_start_script" 2>&1)" || status=$?
    wmclass="$(sed -n 's/^StartupWMClass=//p' "$desktop" 2>/dev/null || true)"
    if [ "$status" -ne 0 ] || ! grep -qx "class=$wmclass" <<<"$report" || [ -z "$wmclass" ]; then
        echo "$report"
        echo "expected a window of class '$wmclass' (StartupWMClass of $desktop); the X server said:"
        cat "$xlog"
        status=1
    fi
    rm -f "$xlog"
    _package_count "$status" "/usr/bin/tapirel-xp maps its window"

    # 5. Qt's own French texts (qt6-translations-l10n) are only recommended:
    # with them hidden, the program maps its window all the same.
    _package_start_without_translations "$wmclass"

    # 6. The desktop's validators accept the installed files: no output at all
    # from desktop-file-validate, no error or warning from appstreamcli.
    status=0
    report=""
    if [ "$(wc -w <<<"$desktop")" -ne 1 ]; then
        report="not one desktop entry in the package: $desktop"
    else
        report="$(timeout 60 desktop-file-validate "$desktop" 2>&1)" || status=$?
    fi
    [ -z "$report" ] || { echo "$report"; status=1; }
    _package_count "$status" "desktop-file-validate $desktop"

    status=0
    if [ "$(wc -w <<<"$metainfo")" -ne 1 ]; then
        report="not one metainfo file in the package: $metainfo"
        status=1
    else
        report="$(timeout 60 appstreamcli validate --no-net "$metainfo" 2>&1)" || status=$?
    fi
    echo "$report"
    ! grep -qE '^[EW]: ' <<<"$report" || status=1
    _package_count "$status" "appstreamcli validate --no-net $metainfo"

    # 7. Removing, then purging, leaves none of its files; its folders go
    # too, unless another package owns them or they hold files of others.
    status=0
    as_root timeout 300 env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q \
        -o DPkg::Lock::Timeout=120 tapirel-xp >/dev/null || status=$?
    if dpkg-query -W tapirel-xp >/dev/null 2>&1; then
        as_root timeout 300 env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q \
            -o DPkg::Lock::Timeout=120 tapirel-xp >/dev/null || status=$?
    fi
    if dpkg-query -W tapirel-xp >/dev/null 2>&1; then
        echo "dpkg still knows tapirel-xp: $(dpkg-query -W -f='${db:Status-Abbrev}' tapirel-xp)"
        status=1
    else
        _package_installed_here=0
    fi
    local path left=0
    while read -r path; do
        [ -n "$path" ] && [ "$path" != "/." ] || continue
        if [ -L "$path" ] || [ -f "$path" ]; then
            echo "left behind: $path"
            left=1
        elif [ -d "$path" ] && [ -z "$(ls -A "$path")" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
            echo "left behind: empty folder $path"
            left=1
        fi
    done <<<"$files"
    [ "$left" -eq 0 ] || status=1
    _package_count "$status" "apt-get remove and purge leave nothing behind"

    _package_cleanup
    echo "==> package stage: $((SECONDS - started)) s"
}

package_stage
