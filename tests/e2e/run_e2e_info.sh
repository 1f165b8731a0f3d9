#!/usr/bin/env bash
# Whole-system run in a real X server: the testing module, started on its own
# beside a "chart" folder of information files, shows the Information menu
# built from that folder; the picture's item, chosen with the keyboard, opens
# the picture window (the Enter that chose it does not close it), and a key
# closes it again.
#
# usage: tests/e2e/run_e2e_info.sh [BUILD_DIR]   (default: build)
# Needs what run_e2e.sh needs (shared parts in lib.sh) and the testing module
# (target veskor). Screenshots and logs go to BUILD_DIR/e2e-info/; the shot of
# the picture window is also docs/veskor-info.png when E2E_DOC_SHOTS=1.
# Exit status: 0 when every step passed, 1 otherwise, 77 when a program or
# tool is missing (ctest reports that as skipped).

set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" e2e-info
VESKOR_SRC="$BUILD/testing/veskor"
[ -x "$VESKOR_SRC" ] || { echo "SKIP: $VESKOR_SRC is not built"; exit 77; }

# The module's own folder, with its information files: a picture, a document
# and a sub-folder with a sheet.
PROG="$OUT/prog"
mkdir -p "$PROG/chart/Разное"
cp "$VESKOR_SRC" "$PROG/veskor"
printf 'doc' >"$PROG/chart/Отчёт.doc"
printf 'xls' >"$PROG/chart/Разное/Таблица.xls"
python3 - "$PROG/chart/Схема.bmp" <<'PY'
import struct, sys
w, h = 360, 240
rows = []
for y in range(h):
    row = bytearray()
    for x in range(w):
        inside = (x - 180) ** 2 + (y - 120) ** 2 < 80 ** 2
        b, g, r = (40, 160, 230) if inside else (200 - y // 2, 220 - x // 4, 250)
        row += bytes((b, g, r))
    rows.append(bytes(row))
pixels = b"".join(rows)
head = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(head + info + pixels)
PY

"$PROG/veskor" >"$OUT/veskor.log" 2>&1 &
VESKOR_PID=$!
PIDS+=("$VESKOR_PID")
W_MAIN="$(wait_window '^Тестирование$')"
need "$([ -n "$W_MAIN" ] && echo PASS)" "the testing module shows its window" "no window"
record "the testing module shows its window" PASS
wait_still "$W_MAIN" "$WAIT" >/dev/null

# ---- the menu: Alt alone marks the menu bar, then across to "Информация" ----
focus "$W_MAIN"
before="$(window_digest "$W_MAIN")"
keys alt+Cyrillic_i
if ! wait_change "$W_MAIN" "$before" 5; then
    # The mnemonic did not reach the menu bar: walk to it.
    keys Escape Escape
    keys alt Right Right Down
    wait_change "$W_MAIN" "$before" "$WAIT" >/dev/null
fi
shot "information-menu"
# The items in name order: Отчёт, Разное, Схема. The last one is the picture.
keys Down Down Return
W_PIC="$(wait_window '^Схема$' "$WAIT")"
if [ -n "$W_PIC" ]; then
    record "the picture's item opens the picture window" PASS
else
    shot "no-picture-window"
    record "the picture's item opens the picture window" FAIL "no window \"Схема\""
    finish
fi
# Its size, and a key pressed and released in it closes it.
check_picture_window "$W_PIC"
finish
