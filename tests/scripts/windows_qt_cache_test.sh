#!/usr/bin/env bash
# The Qt for Windows cache is marked finished only when every step went
# through and it holds what the program's build takes from it. Stage 40
# calls ensure_windows_qt as an `if` condition, where bash turns errexit off
# inside it: here it is called the same way, over stand-ins of apt-get,
# patch, cmake and the compiler that each fail one step in turn. Nothing is
# downloaded or built; the cache is a temporary folder.
#
# Prints one line per case and ends with "N passed, N failed".
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/windows-qt.sh"
set +e  # as inside a condition

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapirel-qt-cache.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# The stand-ins. FAIL_STEP names the one that fails; MISSING_FILE, a file
# the stand-in install leaves out.
bin="$scratch/bin"
mkdir -p "$bin"
cat >"$bin/apt-get" <<'EOF'
#!/usr/bin/env bash
for a in "$@"; do
    case "$a" in
    update) [ "${FAIL_STEP:-}" = apt-update ] && exit 100; exit 0 ;;
    source)
        [ "${FAIL_STEP:-}" = apt-source ] && exit 100
        src="$PWD/qt6-base-6.4.2+dfsg"
        mkdir -p "$src/LICENSES" "$src/debian" "$src/src/3rdparty/zlib"
        [ "${FAIL_STEP:-}" = licences ] || echo LGPL >"$src/LICENSES/LGPL-3.0-only.txt"
        echo GPL >"$src/LICENSES/GPL-3.0-only.txt"
        echo copyright >"$src/debian/copyright"
        if [ "${FAIL_STEP:-}" = attribution ]; then
            echo '{ not json' >"$src/src/3rdparty/zlib/qt_attribution.json"
        else
            echo '{"Name": "zlib", "License": "Zlib", "Copyright": "(C) Jean-loup Gailly"}' \
                >"$src/src/3rdparty/zlib/qt_attribution.json"
        fi
        exit 0 ;;
    esac
done
exit 0
EOF
cat >"$bin/patch" <<'EOF'
#!/usr/bin/env bash
cat >/dev/null
[ "${FAIL_STEP:-}" = patch ] && exit 1
exit 0
EOF
cat >"$bin/cmake" <<'EOF'
#!/usr/bin/env bash
case " $* " in
*" --build "*) [ "${FAIL_STEP:-}" = build ] && exit 1; exit 0 ;;
*" --install "*)
    [ "${FAIL_STEP:-}" = install ] && exit 1
    prefix="$(sed -n 's/^prefix=//p' "$2/prefix")"
    for f in lib/cmake/Qt6/qt.toolchain.cmake bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6Test.dll \
             plugins/platforms/qwindows.dll plugins/platforms/qoffscreen.dll \
             plugins/styles/qwindowsvistastyle.dll plugins/imageformats/qjpeg.dll; do
        [ "$f" = "${MISSING_FILE:-}" ] && continue
        mkdir -p "$prefix/$(dirname "$f")" && echo dll >"$prefix/$f"
    done
    exit 0 ;;
*)
    [ "${FAIL_STEP:-}" = configure ] && exit 1
    build="" prefix=""
    while [ $# -gt 0 ]; do
        case "$1" in
        -B) build="$2"; shift ;;
        -DCMAKE_INSTALL_PREFIX=*) prefix="${1#*=}" ;;
        esac
        shift
    done
    mkdir -p "$build" && echo "prefix=$prefix" >"$build/prefix"
    exit 0 ;;
esac
EOF
cat >"$bin/x86_64-w64-mingw32-g++-posix" <<EOF
#!/usr/bin/env bash
case "\$1" in
-dumpfullversion) echo 12-stand-in ;;
-print-file-name=*)
    name="\${1#*=}"
    if [ "\${FAIL_STEP:-}" = runtime ] && [ "\$name" = libwinpthread-1.dll ]; then echo "\$name"; exit 0; fi
    mkdir -p "$scratch/runtime" && echo dll >"$scratch/runtime/\$name" && echo "$scratch/runtime/\$name" ;;
esac
EOF
cat >"$bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
echo "6.4.2+dfsg-10"
EOF
chmod +x "$bin"/*
export PATH="$bin:$PATH"
echo "qm" >"$scratch/qtbase_fr.qm"
ensure_packages() { :; }

source "$here/check.sh"

# One build into a new cache, as stage 40 calls it; the output is kept.
build_once() {  # cache
    export TAPIREL_QT_CACHE="$1"
    if ! ensure_windows_qt >"$scratch/out" 2>&1; then return 1; fi
    return 0
}

marks_in() {  # cache
    find "$1" -name .complete -o -name .unpacked 2>/dev/null
}

# Each failing step: the call fails, says which step, and no mark is left
# that the next run would take for a finished step.
for step in apt-update apt-source patch configure build install runtime translations licences attribution \
            missing-file; do
    cache="$scratch/cache-$step"
    export FAIL_STEP="$step" MISSING_FILE=""
    export WINDOWS_QT_FRENCH_TEXTS="$scratch/qtbase_fr.qm"
    [ "$step" = translations ] && WINDOWS_QT_FRENCH_TEXTS="$scratch/absent.qm"
    [ "$step" = missing-file ] && MISSING_FILE=plugins/platforms/qwindows.dll
    build_once "$cache"
    status=$?
    [ "$status" -ne 0 ]
    check "$step fails the call" $? "ensure_windows_qt returned 0; its output: $(tr '\n' '|' <"$scratch/out")"
    complete="$(find "$cache" -name .complete 2>/dev/null)"
    [ -z "$complete" ]
    check "$step leaves no mark of a finished cache" $? "found $complete"
    case "$step" in
    apt-update | apt-source | patch)
        unpacked="$(find "$cache" -name .unpacked 2>/dev/null)"
        [ -z "$unpacked" ]
        check "$step leaves no mark of an unpacked source" $? "found $unpacked" ;;
    esac
    grep -q "failed" "$scratch/out"
    check "$step says it failed" $? "$(tr '\n' '|' <"$scratch/out")"
done

# Every step through: the cache is marked, and holds what is expected.
cache="$scratch/cache-whole"
export FAIL_STEP="" MISSING_FILE="" WINDOWS_QT_FRENCH_TEXTS="$scratch/qtbase_fr.qm"
build_once "$cache"
check "a build with every step through succeeds" $? "$(tr '\n' '|' <"$scratch/out")"
[ -f "$WINDOWS_QT_PREFIX/.complete" ] && [ -z "$(windows_qt_missing "$WINDOWS_QT_PREFIX")" ]
check "it marks a cache that holds everything" $? "missing: $(windows_qt_missing "$WINDOWS_QT_PREFIX")"
grep -q "Jean-loup Gailly" "$WINDOWS_QT_PREFIX/licenses/THIRD-PARTY-NOTICES.txt"
check "its notices name the bundled code" $? "no zlib notice"

# Found again: used as it is.
build_once "$cache"
check "a finished cache is used again" $? "$(tr '\n' '|' <"$scratch/out")"
! grep -q "building" "$scratch/out"
check "a finished cache is not built again" $? "$(tr '\n' '|' <"$scratch/out")"

# Marked complete by an earlier run that did not check, but lacking a file:
# built again, and the run says so.
rm "$WINDOWS_QT_PREFIX/plugins/imageformats/qjpeg.dll"
build_once "$cache"
check "a marked cache lacking a file is built again" $? "$(tr '\n' '|' <"$scratch/out")"
grep -q "lacks: plugins/imageformats/qjpeg.dll; building it again" "$scratch/out"
check "the run says what the marked cache lacked" $? "$(tr '\n' '|' <"$scratch/out")"
[ -s "$WINDOWS_QT_PREFIX/plugins/imageformats/qjpeg.dll" ]
check "the rebuilt cache holds the file again" $? "still missing"

# Left unmarked by a run that stopped: built again, and the run says so.
rm "$WINDOWS_QT_PREFIX/.complete"
build_once "$cache"
check "an unmarked cache is built again" $? "$(tr '\n' '|' <"$scratch/out")"
grep -q "half-built by an earlier run; building it again" "$scratch/out"
check "the run says the cache was half-built" $? "$(tr '\n' '|' <"$scratch/out")"

check_summary
