#!/bin/sh
# round_descriptors.sh TONVALE: under each limit of open files from 5 to 16 (at 4 the program's
# own libraries cannot be loaded), the game either refuses to start, naming the shortage (only
# under 15: where it stops between 12 and 15 depends on what the launcher left open), or plays without a file of its own failing for want of a descriptor (a round it could
# not keep is never played).
game=$1
test -x "$game" || exit 77  # a build of the test programs alone
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0
for limit in 5 6 7 8 9 10 11 12 13 14 15 16; do
    rm -rf "$work/home"
    out="$work/out-$limit"
    HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" \
        sh -c "ulimit -n $limit && exec \"\$0\" --mode zen --frames 40" "$game" >"$out" 2>&1
    code=$?
    # From 15 up the game plays (offscreen, no sound): what it keeps for itself never takes the
    # place of what the play needs.
    if [ $code -eq 1 ] && [ $limit -lt 15 ] && grep -q "too few free file descriptors" "$out"; then continue; fi
    if [ $code -ne 0 ] || grep -q "Too many open files" "$out"; then
        echo "ulimit -n $limit: status $code"
        grep -m 5 "Too many open files\|cannot start" "$out"
        status=1
    fi
done
exit $status
