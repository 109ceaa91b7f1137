#!/usr/bin/env bash
# Runs every fuzzer of a fuzzing build (make fuzz-build) for SECONDS each,
# PARALLEL at a time, each on a working copy of its seed corpus
# (tests/fuzz/corpus/<name>/). Prints each fuzzer's executions; fails when a
# fuzzer found a crash, a leak or a broken property, leaving the input under
# BUILD/fuzz-runs/<name>/ (crash-*, leak-*, ...) and its log beside it.
#
#   tests/fuzz/run-fuzzers.sh BUILD SECONDS [PARALLEL]
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 BUILD SECONDS [PARALLEL]" >&2; exit 2; }
build=$(cd "$1" && pwd)
seconds=$2
parallel=${3:-2}
source_dir=$(cd "$(dirname "$0")" && pwd)
runs=$build/fuzz-runs

mapfile -t programs < <(find "$build/tests/fuzz" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x | sort)
[ ${#programs[@]} -gt 0 ] || { echo "$0: no fuzzers in $build/tests/fuzz (make fuzz-build)" >&2; exit 2; }

run_one() {
    local program=$1 seconds=$2 source_dir=$3 runs=$4
    local name
    name=$(basename "$program" _fuzz)
    local dir=$runs/$name
    mkdir -p "$dir/corpus"
    # libFuzzer adds what it finds to the first folder; the seeds stay as they are.
    if "$program" "$dir/corpus" "$source_dir/corpus/$name" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/" >"$dir/log" 2>&1; then
        status=ok
    else
        status=FAILED
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
    echo "$name: ${execs:-0} executions in ${seconds} s, corpus $(find "$dir/corpus" -type f | wc -l) new inputs: $status"
    if [ "$status" != ok ]; then
        grep -E 'ERROR|SUMMARY|property failed|Test unit written' "$dir/log" | head -20 || true
        return 1
    fi
}
export -f run_one

printf '%s\n' "${programs[@]}" |
    xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$source_dir" "$runs"
