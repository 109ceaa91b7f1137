#!/usr/bin/env bash
# Every test in a sanitizer build (AddressSanitizer, LeakSanitizer, UBSan),
# warnings as errors, with the one suppression file tests/support/lsan.supp.
# About 9 minutes on 2 cores, most of it the build.
set -euo pipefail
make check-sanitize CMAKE_FLAGS="-DTOLVANE_WERROR=ON" JOBS="${JOBS:-$(nproc)}"
