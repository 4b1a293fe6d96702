#!/bin/sh
# Runs every fuzz target for a short time over its seed corpus (fuzz/corpus/<name>/) and fails on any
# finding: a crash, a sanitizer report, a leak, or an input slower than the time limit. New inputs go to a
# scratch folder, so the seeds in the repository stay as they are; findings are kept in <bin>/findings/.
# FUZZ_JOBS targets run at once (default 1); every target runs for the same time, so they go in batches.
#
#   fuzz/run.sh [<folder of the targets>] [<seconds per target>]
set -u
bin=${1:-build/fuzz/fuzz}
seconds=${2:-20}
jobs=${FUZZ_JOBS:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
findings="$bin/findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"

# One target; its verdict goes to <work>/<name>.verdict, read once every target is done.
run_one() {
    name=$1
    exe=$2
    seeds="$root/fuzz/corpus/$name"
    mkdir -p "$work/$name"
    log="$work/$name.log"
    if TMPDIR="$work" "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/$name-" "$work/$name" "$seeds" >"$log" 2>&1; then
        runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)
        echo "== $name: no finding (${runs:-?} runs, $(ls "$seeds" | wc -l) seeds)" >"$work/$name.verdict"
    else
        { echo "== $name: FINDING (input kept in $findings/)"; tail -n 40 "$log"; } >"$work/$name.verdict"
        touch "$work/$name.failed"
    fi
}

status=0
found=0
names=""
running=0
for exe in "$bin"/*_fuzz; do
    [ -x "$exe" ] || continue
    found=1
    name=$(basename "$exe" _fuzz)
    names="$names $name"
    if [ ! -d "$root/fuzz/corpus/$name" ]; then
        echo "== $name: no seed corpus in fuzz/corpus/$name" >"$work/$name.verdict"
        touch "$work/$name.failed"
        continue
    fi
    run_one "$name" "$exe" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait
if [ "$found" = 0 ]; then
    echo "no fuzz targets in $bin"
    exit 1
fi
for name in $names; do
    cat "$work/$name.verdict"
    [ -e "$work/$name.failed" ] && status=1
done
exit $status
