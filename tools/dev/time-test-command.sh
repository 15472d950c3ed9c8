#!/usr/bin/env bash
# Times the test command (tools/dev/test.sh) as a contributor or CI meets it: in a fresh clone of this checkout's
# HEAD, with an empty compiler cache unless --warm is given, and prints how long each stage's build and tests took.
# Usage: tools/dev/time-test-command.sh [--warm] [--keep] [-- test.sh arguments]
#   --warm  use the normal compiler cache (as after earlier runs) instead of an empty one
#   --keep  keep the clone and its log (printed) instead of removing them
# Run it with nothing else busy on the machine: the figures are wall-clock seconds.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
warm=0 keep=0
while [ $# -gt 0 ]; do
    case $1 in
        --warm) warm=1 ;;
        --keep) keep=1 ;;
        --) shift; break ;;
        *) echo "usage: $0 [--warm] [--keep] [-- test.sh arguments]" >&2; exit 2 ;;
    esac
    shift
done

work=$(mktemp -d "${TMPDIR:-/tmp}/keyvane-timing.XXXXXX")
cleanup() { [ $keep -eq 1 ] || rm -rf "$work"; }
trap cleanup EXIT
git clone --quiet "$source_dir" "$work/clone"
if [ $warm -eq 0 ]; then
    export CCACHE_DIR="$work/ccache" # an empty cache: every file is compiled
fi
log="$work/test.log"
echo "Running tools/dev/test.sh $* in $work/clone ($([ $warm -eq 1 ] && echo warm || echo empty) compiler cache)"
started=$SECONDS
status=0
(cd "$work/clone" && tools/dev/test.sh "$@") >"$log" 2>&1 || status=$?
total=$((SECONDS - started))

echo
printf '%-32s %8s\n' "step" "seconds"
grep -E '^-- .*: [0-9]+ s$' "$log" | sed -E 's/^-- (.*): ([0-9]+) s$/\1\t\2/' |
    while IFS=$'\t' read -r what secs; do printf '%-32s %8s\n' "$what" "$secs"; done
grep -E '^== ' "$log" | sed -E 's/^== (.*) \(at ([0-9]+) s\)$/  stage "\1" began at \2 s/'
printf '%-32s %8s\n' "whole test command" "$total"
if [ $status -ne 0 ]; then
    echo "The test command failed (status $status); the end of its log:"
    tail -n 40 "$log"
    keep=1
fi
[ $keep -eq 1 ] && echo "Log: $log"
exit $status
