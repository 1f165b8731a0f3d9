#!/usr/bin/env bash
# Whole-system run in a real X server: the testing module with the switch
# "AllCommands" set, started from a folder of its own that holds the about
# library and a server list. The desktop shows the server's remote-testing
# item and the help menu; "О программе..." opens the about window with the
# library's picture, and a key closes it.
#
# usage: tests/e2e/run_e2e_about.sh [BUILD_DIR]   (default: build)
# Needs what run_e2e.sh needs (shared parts in lib.sh) and the switch helper
# (target veskor_switch_helper). Screenshots and logs go to BUILD_DIR/e2e-about/;
# the about window alone is kept as shots/about-window.png.
# Exit status: 0 when every step passed, 1 otherwise, 77 when a program or
# tool is missing (ctest reports that as skipped).

set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" e2e-about

VESKOR_SRC="$BUILD/testing/veskor"
ABOUT_SRC="$BUILD/testing/about.dll"
SWITCH="$BUILD/tests/dialogs_ui/veskor_switch_helper"
for f in "$VESKOR_SRC" "$ABOUT_SRC" "$SWITCH"; do
    [ -e "$f" ] || { echo "SKIP: $f is not built"; exit 77; }
done

# The module's own folder, as a viewer's run folder holds it: the program, its
# about library and one server.
PROG="$OUT/prog"
mkdir -p "$PROG"
cp "$VESKOR_SRC" "$PROG/veskor"
cp "$ABOUT_SRC" "$PROG/about.dll"
python3 - "$PROG/tcpip.cf2" <<'PY'
import struct, sys
def s(text):
    b = text.encode("cp1251")
    return struct.pack("<i", len(b)) + b
rec = s("Сервер кафедры") + s("127.0.0.1") + s("") + s("500") + s("00")
open(sys.argv[1], "wb").write(rec)
PY

if "$SWITCH" on; then
    record "the switch AllCommands is set" PASS
else
    need FAIL "the switch AllCommands is set" "veskor_switch_helper failed"
fi

"$PROG/veskor" >"$OUT/veskor.log" 2>&1 &
VESKOR_PID=$!
PIDS+=("$VESKOR_PID")
W_MAIN="$(wait_window '^Тестирование$')"
[ -n "$W_MAIN" ] && R=PASS || R=FAIL
need "$R" "the testing module's window opens"
wait_still "$W_MAIN" 20 >/dev/null
shot "desktop"

focus "$W_MAIN"

# ---- the help menu and the about command, by their keys ----
# The menu opens on the first key and takes the next one (events are handled
# in their order).
keys alt+Cyrillic_pe Cyrillic_o
W_ABOUT="$(wait_window '^О программе$' 20)"
if [ -n "$W_ABOUT" ]; then
    record "the help menu's about command opens the about window" PASS
else
    shot "no-about-window"
    need FAIL "the help menu's about command opens the about window"
fi
wait_still "$W_ABOUT" 20 >/dev/null
import -window "$W_ABOUT" "$SHOTS/about-window.png" 2>/dev/null
shot "about"

# The picture is the library's: the window shows the drawn picture pixel for
# pixel (it is as large as the picture) outside the two caption lines.
PICTURE="$ROOT/textbook/res/tester.png"
pixel() {  # pixel FILE X Y -> "R,G,B"
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info: 2>/dev/null
}
SHOWN=""
WANTED=""
for point in "8 8" "100 100" "300 80" "450 362" "700 20" "90 330"; do
    SHOWN="$SHOWN $(pixel "$SHOTS/about-window.png" $point)"
    WANTED="$WANTED $(pixel "$PICTURE" $point)"
done
if [ -n "$(pixel "$PICTURE" 8 8)" ] && [ "$SHOWN" = "$WANTED" ]; then
    record "the about window shows the picture TESTER" PASS
else
    record "the about window shows the picture TESTER" FAIL "shown$SHOWN, drawn$WANTED"
fi
if grep -q "About.dll\|about library" "$OUT/veskor.log"; then
    record "the about library is loaded without a warning" FAIL "$(grep -m1 -i about "$OUT/veskor.log")"
else
    record "the about library is loaded without a warning" PASS
fi

keys space
if wait_window_gone "$W_ABOUT" 20; then
    record "a key closes the about window" PASS
else
    shot "about-still-open"
    record "a key closes the about window" FAIL
fi

# A second showing is the same window with the same picture.
focus "$W_MAIN"
keys alt+Cyrillic_pe Cyrillic_o
W_AGAIN="$(wait_window '^О программе$' 20)"
if [ -n "$W_AGAIN" ]; then
    wait_still "$W_AGAIN" 20 >/dev/null
    import -window "$W_AGAIN" "$SHOTS/about-again.png" 2>/dev/null
    if cmp -s <(convert "$SHOTS/about-window.png" rgb:-) <(convert "$SHOTS/about-again.png" rgb:-)
    then
        record "the about window opens again with its picture" PASS
    else
        record "the about window opens again with its picture" FAIL "the second showing differs"
    fi
    keys Escape
    wait_window_gone "$W_AGAIN" 20 >/dev/null
else
    record "the about window opens again with its picture" FAIL "no window"
fi

# ---- the end: "Тестирование" / "Выход" ----
focus "$W_MAIN"
keys alt+Cyrillic_te Up Return
if wait_pid_gone "$VESKOR_PID" 20; then
    record "the module closes through its menu" PASS
else
    record "the module closes through its menu" FAIL
fi
finish
