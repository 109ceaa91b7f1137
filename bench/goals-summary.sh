#!/bin/sh
# Prints, as one table, the goal lines the benchmark programs appended to
# FILE (each program writes them when TOLVANE_GOALS_OUT names the file; see
# bench/GoalsOut.h). Exits 1 when the file has no goal line or a line that
# is not five tab-separated fields; a goal not met is in the table, marked.
#
#   bench/goals-summary.sh FILE [TITLE]
set -eu
file=$1
title=${2:-make bench}
if [ ! -s "$file" ]; then
    echo "goals summary: no goal lines in $file" >&2
    exit 1
fi
printf '\nEvery goal of %s, %s cores (ratios measured side by side in one run; a range in brackets is the lowest and highest of its rounds or pairs of runs)\n\n' \
    "$title" "$(nproc)"
# Grouped by goal, each goal's lines in the order they were written.
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
LC_ALL=C sort -s -t "$(printf '\t')" -k1,1 "$file" >"$tmp"
awk -F '\t' '
BEGIN { print "| goal | case | measured | target | verdict |"; print "|---|---|---|---|---|" }
NF != 5 || ($5 != "met" && $5 != "NOT MET") { bad++; print "goals summary: line " NR " is not a goal line: " $0 > "/dev/stderr"; next }
{ printf "| %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5; n++; if ($5 != "met") missed++ }
END {
    printf "\n%d goal lines, %d met, %d NOT MET\n", n, n - missed, missed
    exit bad ? 1 : 0
}' "$tmp"
