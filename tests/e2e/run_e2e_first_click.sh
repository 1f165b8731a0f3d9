#!/usr/bin/env bash
# Whole-system run in a real X server: the first click into the viewer does
# what it says while the book has a bookmark. The window is not active until
# that click, and the activation the click brings must not put the bookmarks
# page over the page the click asked for: here the "Результаты" button of the
# image-button tool panel.
#
# usage: tests/e2e/run_e2e_first_click.sh [BUILD_DIR]   (default: build)
# Needs what run_e2e.sh needs (shared parts in lib.sh). Screenshots and logs
# go to BUILD_DIR/e2e-first-click/.
# Exit status: 0 when every step passed, 1 otherwise, 77 when a program or
# tool is missing (ctest reports that as skipped).

set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" e2e-first-click
BOOKMARKED="Память компьютера"

# The viewer at 1280 x 1000 with the demo textbook's colour scheme 1: the
# "Результаты" button is the seventh picture of the tool panel under the menu.
RESULTS_BUTTON="314 50"

# A bookmark stored before the start, in the registry hive the viewer reads.
mkdir -p "$XDG_CONFIG_HOME/quorvel-registry"
printf '%s\n' "QUORVEL REGISTRY 1" "" \
    "[HKEY_CURRENT_USER\\Software\\Quorvel\\EBook\\$BOOK_TITLE]" \
    "\"BookMark1\"=\"$BOOKMARKED\"" "\"BookMarkComm1\"=\"\"" \
    >"$XDG_CONFIG_HOME/quorvel-registry/HKEY_CURRENT_USER.hive"

e2e_start_book
e2e_book_start_page

if [ -f "$PAGES/seektmp.htm" ]; then
    record "no generated page before the first click" FAIL "seektmp.htm was written"
else
    record "no generated page before the first click" PASS
fi

# ---- the first click: the results button ----
click_at "$W_BOOK" $RESULTS_BUTTON
if wait_file_text "$PAGES/seektmp.htm" "Результаты выполнения тестов" 20; then
    record "the first click shows the results page" PASS
else
    shot "first-click-no-results"
    record "the first click shows the results page" FAIL "seektmp.htm: no results page"
fi
# The click activated the window; whatever the activation does is done when
# the window has the focus and the events after it have been handled.
end=$((SECONDS + 20))
until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$W_BOOK" ] || [ $SECONDS -ge $end ]; do
    sleep 0.2
done
if [ "$(xdotool getwindowfocus 2>/dev/null)" = "$W_BOOK" ]; then
    record "the click activated the viewer" PASS
else
    record "the click activated the viewer" FAIL "focus on $(xdotool getwindowfocus 2>/dev/null)"
fi
# What the activation would show is painted by the time the window is still.
wait_still "$W_BOOK" 20 || echo "note: the viewer keeps changing"
shot "after-first-click"
if wait_file_text "$PAGES/seektmp.htm" "Результаты выполнения тестов" 1 &&
    wait_file_text "$PAGES/seektmp.htm" "!Закладки учебника" 1; then
    record "the results page stays; the bookmarks page does not replace it" PASS
else
    record "the results page stays; the bookmarks page does not replace it" FAIL \
        "seektmp.htm holds the bookmarks page"
fi

finish
