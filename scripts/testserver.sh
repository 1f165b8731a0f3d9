#!/usr/bin/env bash
# Builds the demo tests and textbook and serves them to the remote testing client:
#   bash scripts/testserver.sh [testserver options, e.g. --port 8080 --quit-after 600]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target demo_book testserver
root=build/testserver-demo
rm -rf "$root"
mkdir -p "$root/Демонстрация" "$root/template"
cp build/samples/tests/*.lts "$root/Демонстрация/"
cp build/samples/demo.book "$root/"
# The sign-in layout with every optional row hidden: the name alone is asked.
head -c 29 /dev/zero > "$root/template/rcfg.cf2"
exec build/tools/testserver/testserver --root "$root" "$@"
