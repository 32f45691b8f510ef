# The tree in the project's style (.clang-format): one check, failed by any
# file that clang-format would change. `bash scripts/format` mends them.
ensure_packages clang-format

format_stage() {
    local unformatted=()
    local file
    while IFS= read -r -d '' file; do
        if ! clang-format --dry-run --Werror "$ROOT/$file" >/dev/null 2>&1; then unformatted+=("$file"); fi
    done < <(cd "$ROOT" && git ls-files -z '*.cpp' '*.h')
    if [ "${#unformatted[@]}" -eq 0 ]; then
        echo "==> format: every C++ file in the project's style ($(clang-format --version))"
        TOTAL_PASSED=$((TOTAL_PASSED + 1))
    else
        echo "==> format: ${#unformatted[@]} file(s) differ from .clang-format; run bash scripts/format:"
        printf '    %s\n' "${unformatted[@]}"
        TOTAL_FAILED=$((TOTAL_FAILED + 1))
    fi
}
format_stage
