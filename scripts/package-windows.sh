# The Windows program as Windows users get it: tapirel-xp-VERSION-setup.exe,
# a setup program made with NSIS (packaging/windows/tapirel-xp.nsi), and
# tapirel-xp-VERSION-windows-x64.zip, the same folder to unpack anywhere.
# Both are made of one `cmake --install` of the Windows release build
# (packaging/windows/CMakeLists.txt). Sourced by scripts/package.
source "$ROOT/scripts/windows-qt.sh"

# makensis (Debian's nsis, with the 64-bit stubs) and zip.
WINDOWS_PACKAGE_PACKAGES=(nsis zip)

# Writes the NSIS lists of the files under `folder`: File commands into
# `install`, and the Delete and RMDir commands that undo them, deepest
# folder first, into `uninstall`.
_package_windows_lists() {  # folder install uninstall
    local folder="$1" install="$2" uninstall="$3"
    : >"$install"
    : >"$uninstall"
    local dir file relative
    while IFS= read -r dir; do
        relative="${dir#"$folder"}"
        relative="${relative#/}"
        printf 'SetOutPath "$INSTDIR%s"\n' "${relative:+\\${relative//\//\\}}" >>"$install"
        while IFS= read -r file; do
            printf 'File "%s"\n' "$file" >>"$install"
        done < <(find "$dir" -mindepth 1 -maxdepth 1 -type f | LC_ALL=C sort)
    done < <(find "$folder" -type d | LC_ALL=C sort)
    # Back to the folder itself: the shortcut starts the program there.
    printf 'SetOutPath "$INSTDIR"\n' >>"$install"
    while IFS= read -r file; do
        relative="${file#"$folder"/}"
        printf 'Delete "$INSTDIR\\%s"\n' "${relative//\//\\}" >>"$uninstall"
    done < <(find "$folder" -type f | LC_ALL=C sort)
    while IFS= read -r dir; do
        relative="${dir#"$folder"/}"
        printf 'RMDir "$INSTDIR\\%s"\n' "${relative//\//\\}" >>"$uninstall"
    done < <(find "$folder" -mindepth 1 -type d | LC_ALL=C sort -r)
}

package_windows() {
    ensure_windows_qt
    ensure_packages "${WINDOWS_PACKAGE_PACKAGES[@]}"
    local -x TAPIREL_WINDOWS_QT="$WINDOWS_QT_PREFIX"
    local build="${TAPIREL_PACKAGE_BUILD:-$ROOT/build/package-windows}"
    configure_and_build "$build" --preset windows-release >&2

    local version title
    version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
    title="$(sed -n 's/^set(TAPIREL_APPLICATION_TITLE "\(.*\)")$/\1/p' "$ROOT/CMakeLists.txt")"
    local out="$build/dist" stage="$build/stage"
    local folder="$stage/$title"
    rm -rf "$out" "$stage"
    mkdir -p "$out" "$stage"
    cmake --install "$build" --prefix "$folder" --strip >/dev/null
    # The DLLs come as the compilers and Qt's build made them; without
    # their symbols the folder is a third of the size.
    find "$folder" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

    _package_windows_lists "$folder" "$stage/files.nsh" "$stage/unfiles.nsh"
    local setup="$out/tapirel-xp-$version-setup.exe"
    timeout 600 makensis -V2 -INPUTCHARSET UTF8 \
        -DVERSION="$version" -DTITLE="$title" -DPUBLISHER="$title developers" \
        -DFILES="$stage/files.nsh" -DUNFILES="$stage/unfiles.nsh" \
        -DSIZE_KB="$(du -sk "$folder" | cut -f1)" -DICON="$ROOT/resources/icons/padlock.ico" \
        -DOUTFILE="$setup" "$ROOT/packaging/windows/tapirel-xp.nsi" >&2

    # The zip: the same folder, its name inside, no extra attributes.
    local zip="$out/tapirel-xp-$version-windows-x64.zip"
    (cd "$stage" && timeout 600 zip -q -r -9 -X "$zip" "$title")
    echo "$zip"
    echo "$setup"
}
