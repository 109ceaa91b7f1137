#!/usr/bin/env bash
# Runs the shell blocks of a walkthrough page in order, as a reader would
# type them: the blocks fenced as ```sh and those fenced as ```sh ENGINE.
# Standard input answers the page's questions. frontdesk is played by the
# scripted session (demo-session), since no one sits at the desk.
#
#   walkthrough.sh ENGINE PAGE.md WORK_DIR
set -euo pipefail
engine=$1
page=$2
work=$3

script="$work/walkthrough-$engine.sh"
{
    echo 'set -euo pipefail'
    # The dialog has no operator here: the scripted session picks 8101,
    # sets do-not-disturb and a wakeup time and confirms with the pass word.
    echo 'frontdesk() { printf "%s\n" "$WALKTHROUGH_OPERATOR_PASSWORD" | demo-session "$@" --screenshot "$WALKTHROUGH_WORK/desk.png" -platform offscreen; }'
    awk -v engine="$engine" '
        /^```/ {
            if (inside) { inside = 0; next }
            info = substr($0, 4)
            if (info == "sh" || info == "sh " engine) { inside = 1; printf "echo \"+ block at line %d\" >&2\n", NR }
            next
        }
        inside { print }
    ' "$page"
} > "$script"
cd "$work"
exec bash "$script"
