#!/usr/bin/env bash
# Whole-system run in a real X server: the textbook viewer starts on its start
# page, a link of the page starts the credit-mode test in the testing module,
# the examinee signs in, answers a question of each kind, moves back and forth
# and finishes; the personal report shows and closing it ends the testing
# module; the viewer's results page lists the result and deleting it removes
# it. Everything is driven with keys and clicks through xdotool, as a person
# would; every wait is on a window, a process or a file, with a time limit.
#
# usage: tests/e2e/run_e2e.sh [BUILD_DIR]   (default: build)
# Needs: Xvfb, xdotool, xwininfo, ImageMagick (import), python3, iconv; the
# programs book (with the testing module and the report library inside) and
# inspect, and the demo textbook (target demo_book). Screenshots and logs go to
# BUILD_DIR/e2e/; with E2E_DOC_SHOTS=1 the sign-in, the first question and the
# results page are also the README's pictures docs/veskor-desktop.png,
# book-test-start.png, veskor-question.png and book-results.png.
# Exit status: 0 when every step passed, 1 otherwise, 77 when a program or
# tool is missing (ctest reports that as skipped). The parts shared with the
# other runs are in lib.sh.

set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" e2e
EXAMINEE="${E2E_EXAMINEE:-Иванов Иван}"
TEST_NAME="Зачет по курсу"

e2e_start_book

# Points in the windows (relative to their top-left corners), as laid out on
# this virtual screen with its fonts: the viewer at 1280 x 1000; the testing
# module's answer lists are found by their marks (below).
DELETE_LINK_X="1215 1260"      # results page: the column of the "Удалить" links
CONFIRM_YES="104 101"          # "Да" of the finish confirmation
CHOICE_BOX_X="190 230"         # where a choice line's check box may stand
LIST_BULLET_X="186 215"        # where the bullets of the left text list may stand
MATCH_CENTRE_X=600             # a point in the centre list of a matching question
PANEL_ROWS="150 545"           # rows of the answer panel, below any question text

e2e_book_start_page

# ---- a link of the start page starts the credit-mode test ----
click_credit_link 30
if [ -n "$W_SIGNIN" ]; then
    record "start-page link starts the credit test in veskor" PASS
else
    shot "link-did-not-start-test"
    record "start-page link starts the credit test in veskor" FAIL "no sign-in window"
    # Go on with the rest as the viewer would have done it: the test and its
    # companions into the extracted testing module, which then starts.
    echo "hand-off done by the script, as the viewer does it"
    python3 - "$OUT/bookname" "$OUT/bookcfg" "$BOOK_TITLE" <<'PY'
import struct, sys
t = sys.argv[3].encode("cp1251")
open(sys.argv[1], "wb").write(struct.pack("<i", len(t)) + t)
open(sys.argv[2], "wb").write(b"\0" * 29)
PY
    "$INSPECT" set-resource "$PROGS/veskor.exe" TEST1 "$BUILD/samples/tests/credit.lts" >/dev/null &&
        "$INSPECT" set-resource "$PROGS/veskor.exe" BOOKNAME "$OUT/bookname" >/dev/null &&
        "$INSPECT" set-resource "$PROGS/veskor.exe" BOOKCFG "$OUT/bookcfg" >/dev/null
    (cd "$RUN" && QUORVEL_RUN_FOLDER="$RUN/" exec "$PROGS/veskor.exe" >"$OUT/veskor.log" 2>&1) &
    PIDS+=($!)
    W_SIGNIN="$(wait_window '^Регистрация\.\.\.')"
    [ -n "$W_SIGNIN" ] || need FAIL "veskor shows its sign-in window" "no sign-in window"
fi
VESKOR_PID="$(xdotool getwindowpid "$W_SIGNIN" 2>/dev/null)"
[ -n "$VESKOR_PID" ] && PIDS+=("$VESKOR_PID")
shot "sign-in"
# The testing module's desktop (its largest window) with the sign-in over it;
# both are centred on the screen, over the viewer.
if [ "${E2E_DOC_SHOTS:-0}" = 1 ] && [ -n "$VESKOR_PID" ]; then
    W_DESK="$(for w in $(xdotool search --onlyvisible --pid "$VESKOR_PID" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        echo "$((WIDTH * HEIGHT)) $w"
    done | sort -n | tail -n 1 | cut -d' ' -f2)"
    doc_shot "$W_DESK" veskor-desktop.png
fi

# ---- sign-in ----
focus "$W_SIGNIN"
type_text "$EXAMINEE"
shot "sign-in-typed"
doc_shot "$W_BOOK" book-test-start.png
keys Return
# The caption is the test's title and mode; the toolkit may add the program's
# name after it.
W_TEST="$(wait_window "^$TEST_NAME \\(Зачетный\\)")"
if [ -n "$W_TEST" ]; then
    record "examinee signs in; the test window opens" PASS "$(xdotool getwindowname "$W_TEST")"
else
    shot "no-test-window"
    need FAIL "examinee signs in; the test window opens" "no window '$TEST_NAME (Зачетный)'"
fi
# The first question paints after the window maps.
wait_still "$W_TEST" 20 $TEST_VIEW || echo "note: the test window keeps changing"
shot "q1-choice"

# ---- answering: one question of each kind, back and forth ----
# The order is the test's: choice (its typed sub-question is offered once the
# choice is right), matching, typed, ordering, choice with several answers.
# F5 is "Следующий", F4 "Предыдущий". A typed question's field has the
# keyboard when the question shows.
# Every key that moves to another question waits until the window shows it.
move_by() {  # move_by KEY
    local before
    before="$(window_digest "$W_TEST" $TEST_VIEW)"
    keys "$1"
    wait_change "$W_TEST" "$before" 20 $TEST_VIEW || echo "note: $1 changed nothing on the screen"
}
next_question() { move_by F5; }
focus "$W_TEST"
read -r -a ROWS <<<"$(wait_marks "$W_TEST" $CHOICE_BOX_X 100 545 box 4 20)"
[ "${#ROWS[@]}" -ge 4 ] || echo "note: found ${#ROWS[@]} choice lines"
click_at "$W_TEST" 280 "${ROWS[0]:-195}"   # "бит", the right one
shot "q1-choice-answered"
doc_shot "$W_TEST" veskor-question.png
next_question
shot "q1-1-sub-question"
type_text "8"
next_question
shot "q2-matching"
# Matching: a line of the left list, then a double-click on a line of the
# centre list sets the pair; the centre list is shuffled, so a pair set here
# may be a wrong one.
read -r -a ROWS <<<"$(wait_marks "$W_TEST" $LIST_BULLET_X $PANEL_ROWS bullet 3 20)"
[ "${#ROWS[@]}" -ge 3 ] || echo "note: found ${#ROWS[@]} matching lines"
for row in 0 1; do
    y="${ROWS[$row]:-$((217 + 20 * row))}"
    click_at "$W_TEST" 260 "$y"
    wait_still "$W_TEST" 10 $TEST_VIEW
    before="$(window_digest "$W_TEST" $TEST_VIEW)"
    double_click_at "$W_TEST" $MATCH_CENTRE_X "$y"
    # The pair shows in the panel, or a message box over it refuses the pair;
    # the examinee reads and closes it.
    wait_change "$W_TEST" "$before" 10 $TEST_VIEW || echo "note: the double-click changed nothing"
    W_MSG="$(wait_window '^Тестирование$' 1)"
    if [ -n "$W_MSG" ]; then
        echo "note: a pair was refused"
        focus "$W_MSG"
        keys Return
    fi
done
shot "q2-matching-answered"
# Back to the sub-question; forward from an answered question goes on to the
# first main question not shown yet, the typed one.
move_by F4
shot "back-to-q1-1"
next_question
shot "q3-typed"
type_text "процессор"
shot "q3-typed-answered"
next_question
shot "q4-ordering"
# Ordering: the third line up by one with the Up key.
read -r -a ROWS <<<"$(wait_marks "$W_TEST" $LIST_BULLET_X $PANEL_ROWS bullet 4 20)"
[ "${#ROWS[@]}" -ge 4 ] || echo "note: found ${#ROWS[@]} ordering lines"
click_at "$W_TEST" 300 "${ROWS[2]:-259}"
keys Up
shot "q4-ordering-moved"
next_question
shot "q5-choice"
read -r -a ROWS <<<"$(wait_marks "$W_TEST" $CHOICE_BOX_X 100 545 box 4 20)"
[ "${#ROWS[@]}" -ge 4 ] || echo "note: found ${#ROWS[@]} choice lines"
for i in 0 1 2; do click_at "$W_TEST" 280 "${ROWS[$i]:-224}"; done
shot "q5-choice-answered"

# ---- finishing ----
# Next on the last question asks whether to end the test.
keys F5
W_CONFIRM="$(wait_window '^Тестирование$' 20)"
if [ -n "$W_CONFIRM" ]; then
    shot "finish-confirm"
    click_at "$W_CONFIRM" $CONFIRM_YES
    record "answers of each kind; back and forth; the end asks to finish" PASS
else
    shot "no-confirm"
    need FAIL "answers of each kind; back and forth; the end asks to finish" "no confirmation"
fi

W_REPORT="$(wait_window '^Результаты тестирования \(персонально\)')"
if [ -n "$W_REPORT" ]; then
    wait_still "$W_REPORT" 20 || echo "note: the report keeps changing"
    shot "report"
    record "the personal report shows" PASS
    # The testing module deletes its temp files when it closes: keep a copy.
    cp "$RUN/oneres.bin" "$OUT/oneres.bin" 2>/dev/null
    focus "$W_REPORT"
    keys Escape
    wait_window_gone "$W_REPORT" 20 || record "the report closes with Esc" FAIL
else
    shot "no-report"
    record "the personal report shows" FAIL "no report window"
fi
if [ -n "$VESKOR_PID" ] && wait_pid_gone "$VESKOR_PID" 30; then
    record "closing the report ends veskor" PASS
else
    record "closing the report ends veskor" FAIL "veskor still running"
fi
shot "after-veskor"

# ---- files left by the test ----
ONERES="$OUT/oneres.bin"
if [ -f "$ONERES" ] && "$INSPECT" result "$ONERES" >"$OUT/oneres.json" 2>&1 &&
    python3 - "$OUT/oneres.json" "$EXAMINEE" "$TEST_NAME" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
assert r["examineeName"] == sys.argv[2], r["examineeName"]
assert r["testTitle"] == sys.argv[3], r["testTitle"]
assert r["questionCount"] >= 5, r["questionCount"]
assert r["scored"] > 0, r["scored"]
kinds = {e["kindCode"] for e in r["entries"] if e["answer"].strip("\r\n\0 ")}
assert kinds == {1, 2, 3, 4}, "answered kinds: %s" % kinds
print("oneres.bin: %s, %s, %.2f of %.2f points, %d questions" % (
    r["examineeName"], r["testTitle"], r["scored"], r["possible"], r["questionCount"]))
PY
then
    record "oneres.bin reads back (inspect result)" PASS
else
    record "oneres.bin reads back (inspect result)" FAIL "see $OUT/oneres.json"
fi

# The registry record that the viewer lists.
if REG="$(read_registry 2>"$OUT/registry.err")"; then
    echo "$REG" >"$OUT/registry-after-test.txt"
    if [ "$(echo "$REG" | head -n 1)" = 1 ] && echo "$REG" | grep -qF "$EXAMINEE|$TEST_NAME|"; then
        record "registry holds one result record" PASS "$(echo "$REG" | sed -n 2p)"
    else
        record "registry holds one result record" FAIL "$(echo "$REG" | tr '\n' ' ')"
    fi
else
    record "registry holds one result record" FAIL "$(cat "$OUT/registry.err" | tail -n 1)"
fi

# ---- the viewer's results page ----
focus "$W_BOOK"
keys ctrl+t
if wait_file_text "$PAGES/seektmp.htm" "$EXAMINEE" 20 &&
    wait_file_text "$PAGES/seektmp.htm" "rrest://1" 1; then
    # The page is in the file; its "Удалить" link shows once the view paints it.
    read -r -a ROWS <<<"$(wait_marks "$W_BOOK" $DELETE_LINK_X 100 900 link 1 20)"
    shot "results-page"
    doc_shot "$W_BOOK" book-results.png
    record "book's results page lists the result" PASS
else
    ROWS=()
    shot "results-page-missing"
    record "book's results page lists the result" FAIL "seektmp.htm lacks the result"
fi

# Delete it with the row's "Удалить" link.
[ "${#ROWS[@]}" -ge 1 ] || echo "note: found no delete link"
click_at "$W_BOOK" 1236 "${ROWS[0]:-204}"
if wait_file_text "$PAGES/seektmp.htm" "!rrest://1" 20; then
    shot "results-deleted"
    REG="$(read_registry 2>/dev/null)"
    if [ "$(echo "$REG" | head -n 1)" = 0 ]; then
        record "deleting the result removes it (page and registry)" PASS
    else
        record "deleting the result removes it (page and registry)" FAIL "registry: $REG"
    fi
else
    shot "results-not-deleted"
    record "deleting the result removes it (page and registry)" FAIL "the page still lists it"
fi

finish
