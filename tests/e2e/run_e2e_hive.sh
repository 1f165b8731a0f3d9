#!/usr/bin/env bash
# Whole-system run in a real X server: the user's registry hive holds a stored
# result of the demo textbook, and one line of it was spoiled by hand. The user
# opens the textbook: the damaged hive is kept aside under a new name, a message
# box tells where and on which line, and nothing of it is read (the results
# page lists no result). The administrator mends the line in the kept file and
# puts it back: the result is on the results page again.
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

# ---- a hive with one stored result, then one of its lines spoiled by hand ----
mkdir -p "$(dirname "$HIVE")"
BAD_LINE="$(python3 - "$HIVE" "$OUT/hive-good" "$BOOK_TITLE" "$EXAMINEE" "$TEST_NAME" <<'PY'
import struct, sys
hive, good, title, name, test = sys.argv[1:6]
def s(b):
    return struct.pack("<I", len(b)) + b
rec = (s(name.encode("cp1251")) + s(test.encode("cp1251")) +
       struct.pack("<dddd", 46000.0, 0.5, 7.0, 10.0) + struct.pack("<ii", 12, 10) +
       struct.pack("<H", 9) + struct.pack("<i", 6) + bytes([1, 0]) + s("хорошо".encode("cp1251")))
buf = struct.pack("<i", len(rec)) + rec
rows = [",".join("%02x" % b for b in buf[i:i + 25]) for i in range(0, len(buf), 25)]
lines = ["QUORVEL REGISTRY 1", "",
         "[HKEY_CURRENT_USER\\Software\\Quorvel\\EBook\\" + title + "]",
         '"ResultBuffer"=hex:' + ",\\\n  ".join(rows),
         '"ResultCnt"=dword:00000001',
         '"ResultLength"=dword:%08x' % len(buf), ""]
text = "\n".join(lines)
open(good, "w", encoding="utf-8").write(text)
# A letter typed for a digit.
spoiled = text.replace('"ResultCnt"=dword:00000001', '"ResultCnt"=dword:0000000l')
open(hive, "w", encoding="utf-8").write(spoiled)
print(spoiled.split("\n").index('"ResultCnt"=dword:0000000l') + 1)
PY
)"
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
    wait_still "$BOX" 10 || echo "note: the message box keeps changing"
    shot "hive-kept-message"
    if cmp -s "$KEPT" "$OUT/hive-damaged" && grep -qF "kept as $KEPT" "$OUT/book.log" &&
        grep -qF "line $BAD_LINE does not read" "$OUT/book.log"; then
        record "damaged hive kept aside, the user is told where and on which line" PASS "$KEPT"
    else
        record "damaged hive kept aside, the user is told where and on which line" FAIL \
            "$(ls "$(dirname "$HIVE")" | tr '\n' ' ')"
    fi
    focus "$BOX"
    keys Return
    wait_window_gone "$BOX" 10 || echo "note: the message box did not close"
else
    shot "no-message"
    need FAIL "damaged hive kept aside, the user is told where and on which line" "no message box"
fi
[ -n "${W_BOOK:-}" ] || e2e_book_start_page

# ---- nothing of the damaged hive is read: the results page lists no result ----
# The viewer writes a page whole (under another name first), so the page,
# once there, is all of it.
rm -f "$PAGES/seektmp.htm"
focus "$W_BOOK"
keys ctrl+t
if wait_file_text "$PAGES/seektmp.htm" "Результаты выполнения тестов" 20 &&
    wait_file_text "$PAGES/seektmp.htm" "!$EXAMINEE" 1; then
    shot "results-page-empty"
    record "nothing of the damaged hive is read" PASS
else
    shot "results-page-half"
    record "nothing of the damaged hive is read" FAIL "seektmp.htm lists the result"
fi

# ---- the administrator mends the line in the kept file and puts it back ----
sed "${BAD_LINE}s/dword:0000000l/dword:00000001/" "$KEPT" >"$HIVE.mended"
cmp -s "$HIVE.mended" "$OUT/hive-good" || echo "note: the mended file differs from the good one"
mv "$HIVE.mended" "$HIVE"
rm -f "$PAGES/seektmp.htm"
focus "$W_BOOK"
keys ctrl+t
if wait_file_text "$PAGES/seektmp.htm" "$EXAMINEE" 20 &&
    wait_file_text "$PAGES/seektmp.htm" "rrest://1" 1; then
    # The link shows when the view has painted the page.
    read -r -a ROWS <<<"$(wait_marks "$W_BOOK" $DELETE_LINK_X 100 900 link 1 20)"
    shot "results-page"
    if [ "${#ROWS[@]}" -ge 1 ]; then
        record "the mended hive's result is on the results page" PASS "delete link at row ${ROWS[0]}"
    else
        record "the mended hive's result is on the results page" FAIL "no delete link on the screen"
    fi
else
    shot "results-page-missing"
    record "the mended hive's result is on the results page" FAIL "seektmp.htm lacks the result"
fi

# The mended hive is read whole and holds the record.
REG="$(read_registry 2>"$OUT/registry.err")"
if [ "$(echo "$REG" | head -n 1)" = 1 ] && echo "$REG" | grep -qF "$EXAMINEE|$TEST_NAME|7.00|10.00|хорошо"; then
    record "the mended hive holds the result" PASS "$(echo "$REG" | sed -n 2p)"
else
    record "the mended hive holds the result" FAIL "$(echo "$REG" | tr '\n' ' ')"
fi

finish
