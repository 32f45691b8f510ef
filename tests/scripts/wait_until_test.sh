#!/usr/bin/env bash
# wait_until bounds a wait by the clock, not by its rounds: a slow round
# (each call to Wine may take seconds) does not stretch it.
#
# Prints one line per case and ends with "N passed, N failed".
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/lib.sh"
set +e

source "$here/check.sh"

rounds=0
lefts=()
slow_never() { rounds=$((rounds + 1)); lefts+=("$WAIT_LEFT"); sleep 1; return 1; }
third_time() { rounds=$((rounds + 1)); [ "$rounds" -ge 3 ]; }

# A round of a second against a bound of three seconds: three or four
# rounds, not the thirty a count of tenths of a second would allow.
started=$SECONDS
wait_until 3 slow_never
status=$?
[ "$status" -eq 1 ]
check "gives up when nothing succeeds" $? "status $status"
[ "$rounds" -ge 2 ] && [ "$rounds" -le 5 ]
check "slow rounds end at the deadline" $? "$rounds rounds in $((SECONDS - started)) s"
[ "${lefts[0]}" -ge 2 ] && [ "${lefts[-1]}" -lt "${lefts[0]}" ] && [ "${lefts[-1]}" -ge 1 ]
check "WAIT_LEFT counts the seconds down" $? "${lefts[*]}"

rounds=0
wait_until 30 third_time
check "returns as soon as the command succeeds" $? "status $?"
[ "$rounds" -eq 3 ]
check "and runs it no more" $? "$rounds rounds"

check_summary
