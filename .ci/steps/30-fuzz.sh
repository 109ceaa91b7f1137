#!/usr/bin/env bash
# Fuzzers: builds them with clang and libFuzzer (make fuzz-build, a build
# tree of its own, about 1 minute on 2 cores) and runs each for 60 s, two at
# a time: with six fuzzers about 4 minutes on 2 cores. Warnings are errors in
# the main build; clang's own extra warnings are left as warnings here.
set -euo pipefail
make fuzz-build JOBS=2
tests/fuzz/run-fuzzers.sh build-fuzz 60 2
