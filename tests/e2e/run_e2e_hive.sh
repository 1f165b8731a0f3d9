#!/usr/bin/env bash
# Whole-system run in a real X server: the user's registry hive holds a stored
# result of the demo textbook and one flipped bit. The user opens the textbook:
# the damaged hive is kept aside under a new name, a message box tells where,
# and the result that can still be read is on the results page.
#
# usage: tests/e2e/run_e2e_hive.sh [BUILD_DIR]   (default: build)
# Needs what run_e2e.sh needs (lib.sh). Screenshots and logs go to
# BUILD_DIR/e2e_hive/. Exit status: 0 when every step passed, 1 otherwise, 77
# when a program or tool is missing.

set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" e2e_hive
EXAMINEE="Петров Пётр"
TEST_NAME="Зачет по курсу"
HIVE="$XDG_CONFIG_HOME/quorvel-registry/HKEY_CURRENT_USER.hive"
DELETE_LINK_X="1215 1260"      # results page: the column of the "Удалить" links

# ---- a hive with one stored result, then one bit of it flipped ----
mkdir -p "$(dirname "$HIVE")"
python3 - "$HIVE" "$BOOK_TITLE" "$EXAMINEE" "$TEST_NAME" <<'PY'
import struct, sys, zlib
hive, title, name, test = sys.argv[1:5]
def s(b):
    return struct.pack("<I", len(b)) + b
rec = (s(name.encode("cp1251")) + s(test.encode("cp1251")) +
       struct.pack("<dddd", 46000.0, 0.5, 7.0, 10.0) + struct.pack("<ii", 12, 10) +
       struct.pack("<H", 9) + struct.pack("<i", 6) + bytes([1, 0]) + s("хорошо".encode("cp1251")))
buf = struct.pack("<i", len(rec)) + rec
def integer(v):
    return struct.pack("<i", v)
keys = [
    (b"Software", []),
    (b"Software\\Quorvel", []),
    (b"Software\\Quorvel\\EBook", []),
    (b"Software\\Quorvel\\EBook\\" + title.encode("cp1251"), [
        (b"ResultBuffer", 3, buf), (b"ResultCnt", 4, integer(1)),
        (b"ResultLength", 4, integer(len(buf)))]),
]
out = b"QRVLREG1" + struct.pack("<I", len(keys))
for path, values in keys:
    out += s(path) + struct.pack("<I", len(values))
    for vname, vtype, data in values:
        out += s(vname) + struct.pack("<I", vtype) + s(data)
out += struct.pack("<I", zlib.crc32(out) & 0xFFFFFFFF)
# One bit of the record's time of day (a field the results page does not show).
at = out.index(buf) + 4 + 4 + len(name.encode("cp1251")) + 4 + len(test.encode("cp1251")) + 8
out = bytearray(out)
out[at] ^= 0x04
open(hive, "wb").write(bytes(out))
PY
cp "$HIVE" "$OUT/hive-damaged"

e2e_start_book

# ---- opening the textbook: the message box about the kept hive ----
# The viewer meets the hive when it first reads its settings: while its window is
# made, or when the window becomes active. The box may carry the book's title as
# its caption, as the main window does; it is the viewer's smaller window (the
# main window takes the whole screen until the run resizes it).
find_box() {  # find_box SECONDS
    BOX=""
    local end=$((SECONDS + $1)) w
    while [ -z "$BOX" ] && [ $SECONDS -lt $end ]; do
        for w in $(xdotool search --onlyvisible --pid "$BOOK_PID" 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$w")"
            [ "$WIDTH" -lt 1270 ] && [ "$HEIGHT" -gt 60 ] && [ "$HEIGHT" -lt 1000 ] && BOX="$w"
        done
        [ -n "$BOX" ] || sleep 0.3
    done
}
find_box 20
if [ -z "$BOX" ]; then
    e2e_book_start_page
    focus "$W_BOOK"
    find_box "$WAIT"
fi
KEPT="$HIVE.damaged-1"
if [ -n "$BOX" ]; then
    sleep 1
    shot "hive-kept-message"
    if cmp -s "$KEPT" "$OUT/hive-damaged" && grep -qF "kept as $KEPT" "$OUT/book.log"; then
        record "damaged hive kept aside, the user is told where" PASS "$KEPT"
    else
        record "damaged hive kept aside, the user is told where" FAIL \
            "$(ls "$(dirname "$HIVE")" | tr '\n' ' ')"
    fi
    focus "$BOX"
    keys Return
    wait_window_gone "$BOX" 10 || echo "note: the message box did not close"
else
    shot "no-message"
    need FAIL "damaged hive kept aside, the user is told where" "no message box"
fi
[ -n "${W_BOOK:-}" ] || e2e_book_start_page

# ---- what could be read is still there: the results page lists the result ----
focus "$W_BOOK"
keys ctrl+t
sleep 2
if wait_file_text "$PAGES/seektmp.htm" "$EXAMINEE" 20 &&
    wait_file_text "$PAGES/seektmp.htm" "rrest://1" 1; then
    shot "results-page"
    read -r -a ROWS <<<"$(marks "$W_BOOK" $DELETE_LINK_X 100 900 link)"
    if [ "${#ROWS[@]}" -ge 1 ]; then
        record "results page lists the stored result" PASS "delete link at row ${ROWS[0]}"
    else
        record "results page lists the stored result" FAIL "no delete link on the screen"
    fi
else
    shot "results-page-missing"
    record "results page lists the stored result" FAIL "seektmp.htm lacks the result"
fi

# The new hive is whole and holds the record.
REG="$(read_registry 2>"$OUT/registry.err")"
if [ "$(echo "$REG" | head -n 1)" = 1 ] && echo "$REG" | grep -qF "$EXAMINEE|$TEST_NAME|7.00|10.00|хорошо"; then
    record "new hive holds the result that could be read" PASS "$(echo "$REG" | sed -n 2p)"
else
    record "new hive holds the result that could be read" FAIL "$(echo "$REG" | tr '\n' ' ')"
fi

finish
