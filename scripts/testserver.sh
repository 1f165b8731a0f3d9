#!/usr/bin/env bash
# Builds the demo tests and textbook and serves them to the remote testing client:
#   bash scripts/testserver.sh [testserver options, e.g. --port 8080 --quit-after 600]
# Only lays out the served folder ROOT from the built samples of BUILD_DIR
# (as the whole-system run of remote testing does), without building or serving:
#   bash scripts/testserver.sh --lay-out BUILD_DIR ROOT
set -euo pipefail

# The server's folder: the demo's tests in a sub-folder, the textbook at the top
# and the sign-in template.
lay_out() {  # lay_out BUILD_DIR ROOT
    local build="$1" root="$2"
    rm -rf "$root"
    mkdir -p "$root/Демонстрация" "$root/template"
    cp "$build"/samples/tests/*.lts "$root/Демонстрация/"
    cp "$build/samples/demo.book" "$root/"
    # The sign-in layout with every optional row hidden: the name alone is asked.
    head -c 29 /dev/zero > "$root/template/rcfg.cf2"
}

if [ "${1:-}" = "--lay-out" ]; then
    [ $# = 3 ] || { echo "usage: $0 --lay-out BUILD_DIR ROOT" >&2; exit 2; }
    lay_out "$2" "$3"
    exit 0
fi

cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target demo_book testserver
root=build/testserver-demo
lay_out build "$root"
exec build/tools/testserver/testserver --root "$root" "$@"
