#!/usr/bin/env bash
# Whole-system run of two textbook viewers at once in a real X server: each
# run works in a private folder of its own; closing the first one removes its
# folder and leaves the other's alone, and a test link of the second viewer
# still starts the test in the testing module, which works in that viewer's
# folder.
#
# usage: tests/e2e/run_e2e_two_viewers.sh [BUILD_DIR]   (default: build)
# Needs what run_e2e.sh needs (shared parts in lib.sh). Screenshots and logs
# go to BUILD_DIR/e2e-two-viewers/.
# Exit status: 0 when every step passed, 1 otherwise, 77 when a program or
# tool is missing (ctest reports that as skipped).

set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" e2e-two-viewers

FILE_MENU="20 10"              # viewer: "Файл" on the menu bar

owner_only() { [ "$(stat -c '%a %u' "$1")" = "700 $(id -u)" ]; }

# ---- the first viewer ----
e2e_start_book
e2e_book_start_page
W1="$W_BOOK" PID1="$BOOK_PID" RUN1="$RUN"

# ---- the second viewer, at the same time ----
"$BOOK" >"$OUT/book2.log" 2>&1 &
PID2=$!
PIDS+=("$PID2")
W2=""
for _ in $(seq 1 $((WAIT * 5))); do
    for w in $(xdotool search --onlyvisible --name "^$BOOK_TITLE\$" 2>/dev/null); do
        [ "$w" != "$W1" ] && W2="$w"
    done
    [ -n "$W2" ] && break
    sleep 0.2
done
[ -n "$W2" ] || need FAIL "a second viewer opens beside the first" "no second window"
xdotool windowsize "$W2" 1280 1000
book_folders "$PID2" 20 || need FAIL "a second viewer opens beside the first" "no run folder"
RUN2="$RUN"
if wait_page_text "$PAGES" "Курс состоит из трёх разделов" 20; then
    record "a second viewer opens beside the first" PASS
else
    need FAIL "a second viewer opens beside the first" "no page file holds its start page"
fi
if [ "$RUN1" != "$RUN2" ] && owner_only "$RUN1" && owner_only "$RUN2" &&
    [ -x "$RUN1/bin/veskor.exe" ] && [ -x "$RUN2/bin/veskor.exe" ] &&
    [ -z "$(find "$TMPDIR" -maxdepth 1 -type f)" ]; then
    record "each viewer works in a private folder of its own" PASS
else
    record "each viewer works in a private folder of its own" FAIL \
        "$RUN1 | $RUN2 | $(ls -A "$TMPDIR" | tr '\n' ' ')"
fi
shot "two-viewers"
# The web engine's start-up settings are not printed on every start.
if grep -q "qt.webenginecontext" "$OUT/book.log" "$OUT/book2.log"; then
    record "the viewer prints no web-engine start-up dump" FAIL "see book.log"
else
    record "the viewer prints no web-engine start-up dump" PASS
fi

# ---- closing the first one: "Выход" of its file menu ----
# Both windows stand at the same place: the first is brought up first.
raise_window "$W1" 10 || echo "note: the first viewer is not seen on top"
focus "$W1"
before="$(window_digest "$W1")"
click_at "$W1" $FILE_MENU
# The menu is open when it is painted over the window.
wait_change "$W1" "$before" 10 || echo "note: no menu seen"
keys Up Return
if wait_pid_gone "$PID1" 30; then
    if [ ! -e "$RUN1" ] && [ -x "$RUN2/bin/veskor.exe" ] &&
        wait_page_text "$RUN2/pages" "Курс состоит из трёх разделов" 1; then
        record "closing one viewer removes its folder, not the other's" PASS
    else
        record "closing one viewer removes its folder, not the other's" FAIL \
            "first: $(ls -A "$RUN1" 2>&1 | tr '\n' ' '); second: $(ls -A "$RUN2/bin" | tr '\n' ' ')"
    fi
else
    shot "first-stays"
    need FAIL "closing one viewer removes its folder, not the other's" "the first viewer runs on"
fi

# ---- the second one's test link still starts the test ----
W_BOOK="$W2"
raise_window "$W_BOOK" 10 || echo "note: the second viewer is not seen on top"
click_credit_link 30
if [ -n "$W_SIGNIN" ]; then
    shot "sign-in"
    VESKOR_PID="$(xdotool getwindowpid "$W_SIGNIN" 2>/dev/null)"
    [ -n "$VESKOR_PID" ] && PIDS+=("$VESKOR_PID")
    record "the other viewer's test link still starts the test" PASS
    # The testing module works in the viewer's folder and holds it.
    RUN=""
    if [ -n "$VESKOR_PID" ] && book_folders "$VESKOR_PID" 10 && [ "$RUN" = "$RUN2" ] &&
        [ "$(readlink "/proc/$VESKOR_PID/cwd")" = "$RUN2" ]; then
        record "the testing module works in the viewer's folder" PASS
    else
        record "the testing module works in the viewer's folder" FAIL \
            "folder ${RUN:-none}, working folder $(readlink "/proc/${VESKOR_PID:-0}/cwd")"
    fi
else
    shot "no-sign-in"
    record "the other viewer's test link still starts the test" FAIL "no sign-in window"
fi

finish
