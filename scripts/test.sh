#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
JOBS=$(nproc)

# The toolkit-free parts alone: proves common/ and the cores include no Qt.
cmake -S . -B build-core -G Ninja -DVESKOR_WITH_QT=OFF -DVESKOR_BUILD_BENCH=OFF
cmake --build build-core -j "$JOBS"
(cd build-core && ctest -j "$JOBS" --output-on-failure)

cmake -S . -B build -G Ninja
cmake --build build -j "$JOBS"
cd build
# The whole-system runs drive real windows and were seen, once in a dozen runs,
# to miss a step on a busy machine: a test gets one more try before it fails.
ctest -j "$JOBS" --output-on-failure --repeat until-pass:2
