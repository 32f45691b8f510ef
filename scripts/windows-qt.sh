# Qt for Windows: Qt's qtbase built with Debian's MinGW-w64 compilers from
# Debian's own qt6-base source package, once, into a cache outside the
# checkout. Sourced by the scripts that need it (lib.sh style), or run:
#
#   bash scripts/windows-qt.sh     builds it when missing, prints its folder
#
# Debian ships no Qt for MinGW. The source is the one Debian builds its Linux
# Qt from (its patches applied by `apt-get source`), of the very version of
# the host tools (moc, rcc, uic from qt6-base-dev-tools) that the cross build
# uses through QT_HOST_PATH, so both halves always match. The project's own
# changes to that source are packaging/windows/qt-patches/*.patch.
if [ -z "${ROOT:-}" ]; then
    source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
fi

# What building Qt for Windows needs: the compilers, the host tools, the
# source unpacker (dpkg-source), Ninja.
WINDOWS_QT_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev qt6-base-dev-tools
                     qt6-translations-l10n dpkg-dev ninja-build cmake xz-utils patch python3)

WINDOWS_QT_PATCHES_DIR="$ROOT/packaging/windows/qt-patches"

# Only what the program and its tests use: Core, Gui, Widgets, Test, the
# windows and offscreen platform plugins, the Windows styles and the image
# format plugins (the About picture is a JPEG). Every library Qt could take
# from the system is its bundled copy, so nothing else for Windows is needed.
WINDOWS_QT_OPTIONS=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_androiddeployqt=OFF
    # FEATURE_opengl=OFF alone leaves dynamic OpenGL on for Windows.
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
    # The Direct2D plugin compiles the windows plugin's sources a second time.
    # Qt 6.4 builds the optional DirectWrite font database into Qt Gui only
    # with Direct2D on, yet the windows plugin asks for it whenever
    # DirectWrite 3 is on: off too (the default GDI font database stays).
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_pkg_config=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_textmarkdownreader=OFF
    -DFEATURE_system_libb2=OFF
    -DFEATURE_jpeg=ON -DFEATURE_png=ON -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON
    -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_accessibility=ON
)

# What a finished Qt for Windows holds: what the program's install rule
# (packaging/windows/CMakeLists.txt), its cross build and the tests under
# Wine take from it. The cache is marked complete only once each is there
# and not empty.
WINDOWS_QT_EXPECTED=(
    lib/cmake/Qt6/qt.toolchain.cmake
    bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6Test.dll
    bin/libstdc++-6.dll bin/libgcc_s_seh-1.dll bin/libwinpthread-1.dll
    plugins/platforms/qwindows.dll plugins/platforms/qoffscreen.dll
    plugins/styles/qwindowsvistastyle.dll plugins/imageformats/qjpeg.dll
    translations/qtbase_fr.qm
    licenses/LGPL-3.0-only.txt licenses/GPL-3.0-only.txt licenses/debian-copyright.txt
    licenses/QT-SOURCE.txt licenses/THIRD-PARTY-NOTICES.txt
)

# Qt's French texts ("Annuler", "Oui"): the same file as on Linux.
WINDOWS_QT_FRENCH_TEXTS="${WINDOWS_QT_FRENCH_TEXTS:-/usr/share/qt6/translations/qtbase_fr.qm}"

# Prints, on one line, what `prefix` lacks of WINDOWS_QT_EXPECTED (missing
# or empty); nothing when it holds everything.
windows_qt_missing() {  # prefix
    local file missing=()
    for file in "${WINDOWS_QT_EXPECTED[@]}"; do
        [ -s "$1/$file" ] || missing+=("$file")
    done
    echo "${missing[*]}"
}

# The Debian revision of the host tools; the source fetched is this one.
windows_qt_debian_version() {
    dpkg-query -W -f='${Version}' qt6-base-dev-tools
}

# The cache's folder: Qt's version, the compiler's and a hash of the patches
# and options, so that a change to any of them builds a new Qt beside the old.
windows_qt_prefix() {
    local debver gccver key
    debver="$(windows_qt_debian_version)"
    gccver="$(x86_64-w64-mingw32-g++-posix -dumpfullversion)"
    key="$( { echo "$debver"; printf '%s\n' "${WINDOWS_QT_OPTIONS[@]}";
              cat "$WINDOWS_QT_PATCHES_DIR"/*.patch; } | sha256sum | cut -c1-12)"
    local cache="${TAPIREL_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tapirel}"
    echo "$cache/qt-${debver%%+*}-mingw-${gccver}-${key}"
}

# Unpacks Debian's qt6-base source of `version` into `dir` (its patches
# applied) with a private apt configuration: a deb-src entry for each archive
# the machine's own sources name, lists kept in `dir`, so the machine's apt
# setup is left as it is.
_windows_qt_fetch_source() {  # dir version
    local dir="$1" version="$2"
    # Called as a condition, where bash's errexit is off: each step checked.
    mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/apt/sources" "$dir/src" || return
    local f n=0
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$dir/apt/sources/$n.sources" || return
        n=$((n + 1))
    done
    local list="$dir/apt/sources.list"
    : >"$list" || return
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$list" || return
    done
    local apt=(-o Dir::Etc::SourceList="$list" -o Dir::Etc::SourceParts="$dir/apt/sources"
               -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache"
               -o Debug::NoLocking=1)
    if [ "$(id -u)" -eq 0 ]; then apt+=(-o APT::Sandbox::User=root); fi
    timeout 600 apt-get "${apt[@]}" update -qq || return
    (cd "$dir/src" && timeout 1200 apt-get "${apt[@]}" source -qq "qt6-base=$version")
}

# A notice of what the Qt libraries are built from, and their licences, into
# `prefix`/licenses: shipped with the program.
_windows_qt_notices() {  # source-dir prefix version
    local src="$1" out="$2/licenses" version="$3"
    # Called as a condition, where bash's errexit is off: each step checked.
    mkdir -p "$out" || return
    cp "$src/LICENSES/LGPL-3.0-only.txt" "$src/LICENSES/GPL-3.0-only.txt" "$out/" || return
    cp "$src/debian/copyright" "$out/debian-copyright.txt" || return
    local gccver
    gccver="$(x86_64-w64-mingw32-g++-posix -dumpfullversion)" || return
    {
        echo "Qt ${version%%+*} (qtbase) for 64-bit Windows"
        echo
        echo "Built from Debian's qt6-base source package, version $version"
        echo "(https://deb.debian.org/debian/pool/main/q/qt6-base/ ;"
        echo "also https://snapshot.debian.org/package/qt6-base/$version/),"
        echo "with Debian's patches, then the Tapirel XP patches below, with"
        echo "x86_64-w64-mingw32-g++-posix $gccver."
        echo "Qt is used under the GNU Lesser General Public License version 3"
        echo "(LGPL-3.0-only.txt); the libraries are separate DLLs that can be replaced."
        echo
        local p
        for p in "$WINDOWS_QT_PATCHES_DIR"/*.patch; do
            echo "=== $(basename "$p")  (sha256 $(sha256sum "$p" | cut -c1-64))"
            cat "$p" || return
            echo
        done
    } >"$out/QT-SOURCE.txt" || return
    # The bundled libraries compiled into the DLLs, each with its notice.
    {
        echo "Third-party code in the Qt libraries, as Qt's attribution files give it."
        local d
        for d in zlib libpng libjpeg freetype harfbuzz-ng pcre2 double-conversion md4c \
                 tinycbor easing blake2 sha1 sha3 rfc6234 md4 md5 icc pixman; do
            [ -d "$src/src/3rdparty/$d" ] || continue
            python3 - "$src/src/3rdparty/$d" <<'EOF' || return
import json, os, sys
d = sys.argv[1]
with open(os.path.join(d, "qt_attribution.json"), encoding="utf-8") as f:
    data = json.load(f, strict=False)
for entry in data if isinstance(data, list) else [data]:
    print("\n" + "=" * 72)
    print(f"{entry.get('Name')} {entry.get('Version', '')}".rstrip())
    print(f"License: {entry.get('License')}")
    copyright = entry.get("Copyright", "")
    print("\n".join(copyright) if isinstance(copyright, list) else copyright)
    files = entry.get("LicenseFile") or entry.get("LicenseFiles") or []
    for name in [files] if isinstance(files, str) else files:
        path = os.path.join(d, name)
        if os.path.isfile(path):
            print("-" * 72)
            with open(path, encoding="utf-8", errors="replace") as lf:
                print(lf.read().rstrip())
EOF
        done
    } >"$out/THIRD-PARTY-NOTICES.txt" || return
}

# Says which step of the Qt build failed; its status is always 1.
_windows_qt_failed() {  # what
    echo "==> Qt for Windows: $* failed; nothing is marked finished"
    return 1
}

# Builds Qt for Windows into the cache when it is not there yet; prints
# nothing, sets WINDOWS_QT_PREFIX. Stage 40 calls it as an `if` condition,
# where bash turns errexit off for everything it runs: each step is checked
# here, and the cache is marked complete (".complete") only after a check of
# what it must hold. A cache found unmarked, or marked but lacking a file,
# is built again, and the run says so.
ensure_windows_qt() {
    ensure_packages "${WINDOWS_QT_PACKAGES[@]}" || { _windows_qt_failed "installing its packages"; return; }
    WINDOWS_QT_PREFIX="$(windows_qt_prefix)" && [ -n "$WINDOWS_QT_PREFIX" ] ||
        { _windows_qt_failed "naming its cache folder"; return; }
    local missing
    if [ -f "$WINDOWS_QT_PREFIX/.complete" ]; then
        missing="$(windows_qt_missing "$WINDOWS_QT_PREFIX")"
        [ -z "$missing" ] && return 0
        echo "==> Qt for Windows in $WINDOWS_QT_PREFIX is marked complete but lacks: $missing; building it again"
    elif [ -e "$WINDOWS_QT_PREFIX" ]; then
        echo "==> Qt for Windows in $WINDOWS_QT_PREFIX was left half-built by an earlier run; building it again"
    fi

    local version started=$SECONDS
    version="$(windows_qt_debian_version)" && [ -n "$version" ] ||
        { _windows_qt_failed "reading the version of qt6-base-dev-tools"; return; }
    echo "==> building Qt ${version} for Windows into $WINDOWS_QT_PREFIX (about 25 min on 2 cores)"
    mkdir -p "$(dirname "$WINDOWS_QT_PREFIX")" || { _windows_qt_failed "making the cache folder"; return; }
    # The source and build folder, named by the source and the patches: a
    # build that failed leaves it, and the next run goes on from there (a
    # change of the options alone rebuilds only what they touch). It goes
    # once the build is installed. ".unpacked" is written only once the
    # source is fetched and every patch applied.
    local work patches
    patches="$(cat "$WINDOWS_QT_PATCHES_DIR"/*.patch | sha256sum | cut -c1-12)" && [ -n "$patches" ] ||
        { _windows_qt_failed "reading the patches"; return; }
    work="$(dirname "$WINDOWS_QT_PREFIX")/work-${version}-${patches}"
    local src
    if [ ! -f "$work/.unpacked" ]; then
        rm -rf "$work" || { _windows_qt_failed "clearing $work"; return; }
        _windows_qt_fetch_source "$work" "$version" || { _windows_qt_failed "fetching Debian's qt6-base $version"; return; }
        src="$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)"
        [ -n "$src" ] || { _windows_qt_failed "finding the unpacked source in $work/src"; return; }
        local p
        for p in "$WINDOWS_QT_PATCHES_DIR"/*.patch; do
            patch -d "$src" -p1 --forward --quiet <"$p" || { _windows_qt_failed "applying $(basename "$p")"; return; }
        done
        touch "$work/.unpacked" || { _windows_qt_failed "marking the source unpacked"; return; }
    fi
    src="$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)"
    [ -n "$src" ] || { _windows_qt_failed "finding the unpacked source in $work/src"; return; }

    # Installed where it stays (Qt's qt-cmake and toolchain file name their
    # folder); the mark written last tells a finished build.
    local staging="$WINDOWS_QT_PREFIX"
    rm -rf "$staging" || { _windows_qt_failed "clearing $staging"; return; }
    cmake -S "$src" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$staging" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        "${WINDOWS_QT_OPTIONS[@]}" >"$work/configure.log" 2>&1 || {
        tail -n 60 "$work/configure.log"
        _windows_qt_failed "configuring"
        return
    }
    # Niced: the build takes both cores for a long time on a shared machine.
    # Its thousand lines go to a log, with a line of progress each minute
    # here, and the end of the log if it fails. Two hours at most.
    local log="$work/build.log"
    nice -n 10 timeout -k 30 7200 cmake --build "$work/build" -j "${TAPIREL_QT_JOBS:-$JOBS}" >"$log" 2>&1 &
    local pid=$! status=0 ticks=0
    while kill -0 "$pid" 2>/dev/null; do
        sleep 1
        ticks=$((ticks + 1))
        if [ $((ticks % 60)) -eq 0 ]; then
            echo "==> Qt for Windows: step $(grep -o '^\[[0-9]*/[0-9]*\]' "$log" | tail -n 1) after $((SECONDS - started)) s"
        fi
    done
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "==> the Qt build failed; its folder $work stays for the next run"
        return 1
    fi
    cmake --install "$work/build" >"$work/install.log" 2>&1 || {
        tail -n 30 "$work/install.log"
        _windows_qt_failed "installing the build into $staging"
        return
    }
    # The compiler's runtime DLLs that Qt's DLLs import, beside them, so
    # that this folder's bin runs as it is (the tests under Wine load Qt
    # from there) and the program's install rule finds them with Qt's.
    local runtime found
    for runtime in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        found="$(x86_64-w64-mingw32-g++-posix -print-file-name="$runtime")" &&
            cp "$found" "$staging/bin/" || { _windows_qt_failed "copying the runtime $runtime"; return; }
    done
    mkdir -p "$staging/translations" && cp "$WINDOWS_QT_FRENCH_TEXTS" "$staging/translations/" ||
        { _windows_qt_failed "copying Qt's French texts"; return; }
    _windows_qt_notices "$src" "$staging" "$version" || { _windows_qt_failed "writing the licences"; return; }
    missing="$(windows_qt_missing "$staging")"
    [ -z "$missing" ] || { _windows_qt_failed "the check of the installed files (missing: $missing)"; return; }
    echo "$version" >"$staging/.complete" || { _windows_qt_failed "marking the cache complete"; return; }
    rm -rf "$work"
    echo "==> Qt for Windows built in $((SECONDS - started)) s: $(du -sh "$WINDOWS_QT_PREFIX" | cut -f1)"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    ensure_windows_qt || exit 1
    echo "$WINDOWS_QT_PREFIX"
fi
