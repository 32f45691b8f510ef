# The tree in the project's style (.clang-format): one check, failed by any
# file that clang-format would change. `bash scripts/format` mends them.
# The files are those git tracks; should git list none (no git, or not a
# checkout), nothing was checked and the stage fails rather than pass.
ensure_packages clang-format

format_stage() {
    local list status=0
    list="$(mktemp)"
    (cd "$ROOT" && git ls-files -z '*.cpp' '*.h') >"$list" || status=$?
    local files=()
    mapfile -d '' -t files <"$list"
    rm -f "$list"
    if [ "$status" -ne 0 ] || [ "${#files[@]}" -eq 0 ]; then
        echo "==> format: git ls-files listed no C++ file (exit status $status) in $ROOT: nothing checked"
        TOTAL_FAILED=$((TOTAL_FAILED + 1))
        return 0
    fi
    local unformatted=()
    local file
    for file in "${files[@]}"; do
        if ! clang-format --dry-run --Werror "$ROOT/$file" >/dev/null 2>&1; then unformatted+=("$file"); fi
    done
    if [ "${#unformatted[@]}" -eq 0 ]; then
        echo "==> format: all ${#files[@]} C++ files in the project's style ($(clang-format --version))"
        TOTAL_PASSED=$((TOTAL_PASSED + 1))
    else
        echo "==> format: ${#unformatted[@]} file(s) differ from .clang-format; run bash scripts/format:"
        printf '    %s\n' "${unformatted[@]}"
        TOTAL_FAILED=$((TOTAL_FAILED + 1))
    fi
}
format_stage
