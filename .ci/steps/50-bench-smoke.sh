#!/usr/bin/env bash
# The goals benchmark (tolvane_goals) once with small hotels on every
# engine, so that it keeps building and running; its figures at these sizes
# say nothing about the goals, which are read from `make bench`. About 15 s
# on 2 cores, the servers' start included. Its goal lines go through the
# summary `make bench` ends with, which checks their form.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(mktemp)
trap 'rm -f "$out"' EXIT
TOLVANE_GOALS_OUT=$out build/bench/tolvane_goals --small
bench/goals-summary.sh "$out" "the bench smoke run"
