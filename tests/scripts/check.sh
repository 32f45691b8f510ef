# The count the scripts' tests keep: one line per check, and the closing
# line "N passed, N failed" with a status to match. Sourced.
passed=0
failed=0

check() {  # name condition-status message
    if [ "$2" -eq 0 ]; then
        passed=$((passed + 1))
        echo "ok   $1"
    else
        failed=$((failed + 1))
        echo "FAIL $1: $3"
    fi
}

# The closing line; the status the test ends with.
check_summary() {
    echo
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
