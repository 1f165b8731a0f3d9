#!/usr/bin/env bash
# Builds the whole tree with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, builds the fuzz targets, and runs every test but
# the whole-system runs (docs/DEVELOPING.md, "Sanitizer runs"). CI runs it
# before scripts/test.sh: g++ accepts code that clang 14 refuses, and memory
# faults and undefined behaviour show only here. The builds go to build-san
# and build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
JOBS=$(nproc)
# -O1 with line tables only: readable stacks at a fraction of the compile time
# of full debug information.
CLANG=(-G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
       "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only")

cmake -S . -B build-san "${CLANG[@]}" -DVESKOR_SANITIZE=ON
cmake --build build-san -j "$JOBS"

# The fuzz targets build with clang only; they are built here, not run.
cmake -S . -B build-fuzz "${CLANG[@]}" -DVESKOR_BUILD_FUZZ=ON -DVESKOR_WITH_QT=OFF \
    -DVESKOR_BUILD_BENCH=OFF -DBUILD_TESTING=OFF
cmake --build build-fuzz -j "$JOBS"

cd build-san
# The whole-system runs are left out: the web engine's own processes are not
# instrumented, and the runs' timing on screen does not survive the slowdown.
ctest -j "$JOBS" -E '^e2e_' --output-on-failure
