#!/usr/bin/env bash
# clang-format on the lines this change touches. The change is every commit
# since .ci/style-base, the main it started from (a session that starts new
# work writes its starting commit there). Lines nobody touched keep the
# style they were written in. About a second.
set -euo pipefail
cd "$(dirname "$0")/../.."
base=$(cat .ci/style-base)
if ! git cat-file -e "$base^{commit}" 2>/dev/null; then
  echo "15-style: the base commit $base is not in this clone's history; a full clone is needed" >&2
  exit 1
fi
dirs="afx board controller examples fias host phone schema tests tools bench"
existing=""
for d in $dirs; do [ -d "$d" ] && existing="$existing $d"; done
# shellcheck disable=SC2086
diff=$(git clang-format --binary clang-format --diff "$base" -- $existing 2>&1 || true)
case $diff in
  ""|"no modified files to format"|"clang-format did not modify any files")
    echo "15-style: the lines changed since ${base:0:12} match .clang-format" ;;
  *)
    printf '%s\n' "$diff" | head -n 200
    echo "15-style: the lines above, changed since ${base:0:12}, do not match .clang-format;" >&2
    echo "  git clang-format $base -- $existing   fixes them" >&2
    exit 1 ;;
esac
