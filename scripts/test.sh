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
# One ctest run for the whole suite, each test once. Only the whole-system
# runs (tests/e2e), which drive real windows on a machine that may be busy,
# start once more after a failed try (E2E_TRIES, read by tests/e2e/lib.sh);
# every such second try is listed after ctest's summary.
RETRIES="$PWD/e2e-retries.log"
: >"$RETRIES"
status=0
E2E_TRIES=2 E2E_RETRY_LOG="$RETRIES" ctest -j "$JOBS" --output-on-failure || status=$?
if [ -s "$RETRIES" ]; then
    echo "Whole-system runs that needed a second try:"
    sed 's/^/    /' "$RETRIES"
fi
exit "$status"
