#!/usr/bin/env bash
# Installs what is missing, builds and starts the demo textbook.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake -S . -B build -G Ninja
# Only the viewer and what it carries (the testing module, the report library,
# the demo textbook): the tests, benchmarks and fuzz targets are not needed to
# look at the window.
cmake --build build -j "$(nproc)" --target book
if [ ! -x build/textbook/book ]; then
    echo "no demo yet: the textbook viewer is not built in this version"
    exit 0
fi
if [ "$(id -u)" = 0 ]; then
    # The web engine refuses to run as root with its sandbox on; only for root.
    echo "running as root: the web engine's sandbox is turned off for this run"
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "no display: starting under xvfb-run (run with a desktop session to see the window)"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" build/textbook/book
fi
exec build/textbook/book
