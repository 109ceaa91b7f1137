#!/usr/bin/env bash
# Fuzzers: builds them with clang and libFuzzer (make fuzz-build, its own
# build tree) and runs each for 60 s, two at a time. About 4 minutes on 2 cores.
set -euo pipefail
make fuzz-build JOBS=2 CMAKE_FLAGS="-DTOLVANE_WERROR=ON"
tests/fuzz/run-fuzzers.sh build-fuzz 60 2
