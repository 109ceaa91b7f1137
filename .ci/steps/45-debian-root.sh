#!/usr/bin/env bash
# The Debian packages that 40-install cut, installed for real, run and purged
# in a throwaway Debian 12 root (tests/package/debian-root.sh; mmdebstrap
# from the Debian archive). About 70 s, most of it downloading.
set -euo pipefail
cd "$(dirname "$0")/../.."
make --no-print-directory deps-packages
tests/package/debian-root.sh build
