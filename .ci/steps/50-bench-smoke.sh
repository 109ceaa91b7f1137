#!/usr/bin/env bash
# The goals benchmark (tolvane_goals) once with small hotels on every
# engine, and the import and listing benchmarks over 2,000 rooms and rows,
# so that they keep building and running; their figures at these sizes say
# nothing about the goals, which are read from `make bench`. About 15 s on
# 15 cores, the servers' start included. Its goal lines go through the
# summary `make bench` ends with, which checks their form.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(mktemp)
trap 'rm -f "$out"' EXIT
export TOLVANE_GOALS_OUT=$out
build/bench/tolvane_goals --small
build/bench/tolvane_import_bench 2000
build/bench/tolvane_rows_bench 2000
bench/goals-summary.sh "$out" "the bench smoke run"
