#!/usr/bin/env bash
# Whole-system run of a local test file: the testing module starts on its own
# (no textbook, an empty desktop) with every command shown ("AllCommands" in
# the per-user registry), a test file of the demo textbook is added to the
# desktop through "Добавить локальный тест..." and the file dialog (its path
# typed), the item appears and is listed in "Desktop.dat" beside the program,
# a double-click on it opens the file, and a question is answered.
#
# usage: tests/e2e/run_e2e_local.sh [BUILD_DIR]   (default: build)
# Needs what run_e2e.sh needs (shared parts in lib.sh), the demo's test
# files (target demo_book) and the switch's helper (target veskor_switch_helper). Screenshots and logs go to BUILD_DIR/e2e-local/.
# Exit status: 0 when every step passed, 1 otherwise, 77 when a program or
# tool is missing (ctest reports that as skipped).

set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" e2e-local
TEST_FILE="$BUILD/samples/tests/check.lts"
TEST_NAME="Проверочный тест по информации"
VESKOR_SRC="$BUILD/testing/veskor"
SWITCH="$BUILD/tests/dialogs_ui/veskor_switch_helper"
for f in "$TEST_FILE" "$VESKOR_SRC" "$SWITCH"; do
    [ -e "$f" ] || { echo "SKIP: $f is not built"; exit 77; }
done

# Where the choice boxes of the answer panel may stand, and its rows.
CHOICE_BOX_X="150 260"
PANEL_ROWS="150 545"
VARIANT_TEXT_X=320

# The picture of a check-mode test on the desktop has an orange head
# (D0 90 20); prints the centre of the first such picture in the window, or
# nothing.
item_point() {  # item_point WINDOW
    window_pixels "$1" '
hits = []
for y in range(0, wh):
    for x in range(0, ww):
        i = ((oy + y) * w + ox + x) * 3
        r, g, b = px[i], px[i + 1], px[i + 2]
        if abs(r - 0xD0) < 24 and abs(g - 0x90) < 24 and b < 0x50:
            hits.append((x, y))
if len(hits) >= 20:
    xs = sorted(x for x, _ in hits)
    ys = sorted(y for _, y in hits)
    # the head is the top of the picture: its middle is a little below it
    print(xs[len(xs) // 2], ys[len(ys) // 2] + 8)
'
}

# ---- the program on its own, with every command ----
PROG="$OUT/prog"
mkdir -p "$PROG"
cp "$VESKOR_SRC" "$PROG/veskor"
if "$SWITCH" on; then
    record "the switch AllCommands is set" PASS
else
    need FAIL "the switch AllCommands is set" "veskor_switch_helper failed"
fi
"$PROG/veskor" >"$OUT/veskor.log" 2>&1 &
VESKOR_PID=$!
PIDS+=("$VESKOR_PID")
W_MAIN="$(wait_window '^Тестирование$')"
need "$([ -n "$W_MAIN" ] && echo PASS)" "the testing module shows its desktop"
wait_still "$W_MAIN" 10
shot desktop
[ -z "$(item_point "$W_MAIN")" ]
record "the desktop starts without a check-mode item" "$([ $? = 0 ] && echo PASS || echo FAIL)"

# ---- add the file through the dialog ----
focus "$W_MAIN"
keys ctrl+a
W_DLG="$(wait_window '^Добавление локального теста')"
need "$([ -n "$W_DLG" ] && echo PASS)" "Ctrl+A opens the dialog \"Добавление локального теста...\""
wait_still "$W_DLG" 10
focus "$W_DLG"
# The file name field has the focus: the path, then Enter.
type_text "$TEST_FILE"
shot dialog-typed
keys Return
wait_window_gone "$W_DLG" 20
record "the dialog takes the typed path and closes" "$([ $? = 0 ] && echo PASS || echo FAIL)"

point=""
end=$((SECONDS + 20))
while [ -z "$point" ] && [ $SECONDS -lt $end ]; do
    point="$(item_point "$W_MAIN")"
    [ -n "$point" ] || sleep 0.3
done
shot added
need "$([ -n "$point" ] && echo PASS)" "the desktop shows the added test's item"
listed="$(python3 - "$PROG/Desktop.dat" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pos, out = 0, []
while pos < len(data):
    n = struct.unpack_from("<i", data, pos)[0]; pos += 4
    path = data[pos:pos + n]; pos += n
    n = struct.unpack_from("<i", data, pos)[0]; pos += 4
    caption = data[pos:pos + n]; pos += n
    out.append(path.decode("cp1251") + "|" + caption.decode("cp1251"))
print("\n".join(out))
PY
)"
[ "$listed" = "$TEST_FILE|$TEST_NAME" ]
record "Desktop.dat lists the file and its title" \
    "$([ $? = 0 ] && echo PASS || echo FAIL)" "${listed:0:120}"

# ---- open it and answer ----
double_click_at "$W_MAIN" $point
W_TEST="$(wait_window "^$TEST_NAME" 30)"
need "$([ -n "$W_TEST" ] && echo PASS)" "a double-click opens the file's test"
wait_still "$W_TEST" 10 $TEST_VIEW
shot opened
boxes="$(wait_marks "$W_TEST" $CHOICE_BOX_X $PANEL_ROWS box 2 20)"
read -r -a rows <<<"$boxes"
need "$([ "${#rows[@]}" -ge 2 ] && echo PASS)" "the first question shows its choice boxes" "$boxes"
before="$(window_digest "$W_TEST" $TEST_VIEW)"
# A click anywhere on a variant's line marks it.
click_at "$W_TEST" $VARIANT_TEXT_X "${rows[0]}"
wait_change "$W_TEST" "$before" 10 $TEST_VIEW
record "a click marks the first answer" "$([ $? = 0 ] && echo PASS || echo FAIL)"
shot answered
before="$(window_digest "$W_TEST" $TEST_VIEW)"
focus "$W_TEST"
keys F5
wait_change "$W_TEST" "$before" 20 $TEST_VIEW
record "F5 moves on to the next question" "$([ $? = 0 ] && echo PASS || echo FAIL)"
shot next
finish
