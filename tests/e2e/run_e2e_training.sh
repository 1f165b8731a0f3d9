#!/usr/bin/env bash
# Whole-system run of a training-mode test in a real X server: the textbook
# viewer starts, its tests view lists the tests of a section and a link there
# opens the training test in the testing module without a sign-in. A wrong
# answer checked with "Проверка" gets the verdict "Неправильно!" and the offer
# to show the right answer; taking it puts the right answer into the answer
# panel. A right answer checked gets "Правильно!" without the offer. Ending
# the test shows no report and closes the testing module, and the book gets no
# result record (the registry and the viewer's results page stay empty).
#
# usage: tests/e2e/run_e2e_training.sh [BUILD_DIR]   (default: build)
# Needs what run_e2e.sh needs (shared parts in lib.sh). Screenshots and logs
# go to BUILD_DIR/e2e-training/; with E2E_DOC_SHOTS=1 the matching question
# with one pair set and its verdict are also the README's pictures
# docs/veskor-matching.png and docs/veskor-check.png.
# Exit status: 0 when every step passed, 1 otherwise, 77 when a program or
# tool is missing (ctest reports that as skipped).

set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" e2e-training
TEST_NAME="Тренировка по устройству компьютера"
SECTION="Устройство компьютера"

e2e_start_book

# Points in the windows (relative to their top-left corners), as laid out on
# this virtual screen with its fonts: the viewer at 1280 x 1000, the testing
# module's window at its own size, the verdict window with an explanation at
# 756 x 500. Answer lines are found by their marks.
VIEW_COMBO="125 107"           # viewer: the contents / tests switch above the tree
SECTION_ITEM="157 196"         # viewer, tests view: the tree item of the section
TESTS_LINK_X="420 1000"        # viewer: the columns where a tests page's links stand
CHECK_BUTTON="519 45"          # test window: "Проверка" on the tool bar
FINISH_BUTTON="438 45"         # test window: "Завершить" on the tool bar
CONFIRM_YES="104 101"          # "Да" of the finish confirmation
VERDICT_YES="314 479"          # verdict window: "Да" of "Показать правильный ответ?"
CHOICE_BOX_X="190 230"         # where a choice line's check box may stand
LEFT_BULLET_X="186 215"        # where the bullets of the left list may stand
CENTRE_BULLET_X="405 440"      # where the bullets of the centre list of a matching may stand
RIGHT_LIST_X=760               # a point in the right list of a three-list matching
QUESTION_ROWS="72 128"         # rows of the question text
PANEL_ROWS="150 545"           # rows of the answer panel, below the question text
ACCORD_ROWS="415 560"          # rows of the list of set correspondences

e2e_book_start_page

# ---- screen reading for this run ----
# The rightmost dark column of the text between the rows YA and YB, and for
# "lines", one "centre:rightmost" pair per line of text, from column XA on.
text_right() {  # text_right WINDOW XA YA YB [lines]
    window_pixels "$1" '
xa, ya, yb = map(int, args[:3])
xb = min(w - ox, ww) - 1
rows = {y: [x for x in range(xa, xb) if dark(x, y)] for y in range(ya, yb)}
# The focus frame around the current answer line is dotted: its upright
# sides are columns dark on every other row only, which no letter is.
cols = {}
for y, xs in rows.items():
    for x in xs:
        cols.setdefault(x, []).append(y)
dotted = {x for x, ys in cols.items()
          if len(ys) >= 6 and all(b - a >= 2 for a, b in zip(ys, ys[1:]))}
right = {}
for y, xs in rows.items():
    xs = [x for x in xs if x not in dotted]
    if xs:
        right[y] = max(xs)
if args[3] != "lines":
    print(max(right.values(), default=0))
    sys.exit(0)
rows = sorted(right)
out, start = [], None
for k, y in enumerate(rows):
    if start is None:
        start = y
    if k + 1 == len(rows) or rows[k + 1] > y + 1:
        if y - start + 1 >= 5:
            out.append("%d:%d" % ((start + y) // 2, max(right[r] for r in range(start, y + 1))))
        start = None
print(" ".join(out))
' "$2" "$3" "$4" "${5:-}"
}
# The verdict of a verdict window: "right" (green caption) or "wrong" (red
# caption) or "none", then "offer" when the band of "Показать правильный
# ответ?" with its buttons is there (grey, with text), else "nooffer".
verdict() {  # verdict WINDOW
    window_pixels "$1" '
red = green = 0
for y in range(0, 42):
    for x in range(0, ww):
        r, g, b = rgb(x, y)
        if r > 200 and g < 80 and b < 80:
            red += 1
        elif g > 100 and r < 80 and b < 80:
            green += 1
caption = "none"
if red > 20 and red > 3 * green:
    caption = "wrong"
elif green > 20 and green > 3 * red:
    caption = "right"
band = [rgb(x, y) for y in range(wh - 66, wh - 4) for x in range(4, ww - 20, 3)]
grey = sum(1 for p in band if 200 < sum(p) / 3 < 250)
darkpx = sum(1 for p in band if sum(p) < 300)
offer = "offer" if grey > len(band) // 2 and darkpx > 20 else "nooffer"
print(caption, offer)
'
}
# What the test window shows: matching, choice, ordering or typed.
question_kind() {
    local boxes left centre
    read -r -a boxes <<<"$(marks "$W_TEST" $CHOICE_BOX_X $PANEL_ROWS box)"
    read -r -a left <<<"$(marks "$W_TEST" $LEFT_BULLET_X $PANEL_ROWS bullet)"
    read -r -a centre <<<"$(marks "$W_TEST" $CENTRE_BULLET_X $PANEL_ROWS bullet)"
    if [ "${#boxes[@]}" -ge 2 ]; then
        echo choice
    elif [ "${#left[@]}" -ge 3 ] && [ "${#centre[@]}" -ge 3 ]; then
        echo matching
    elif [ "${#left[@]}" -ge 3 ]; then
        echo ordering
    else
        echo typed
    fi
}
# Presses "Проверка" and waits for the verdict window (VERDICT_W).
check_answer() {
    focus "$W_TEST"
    click_at "$W_TEST" $CHECK_BUTTON
    VERDICT_W="$(wait_window '^(Пояснение к ответу|Проверка)' 20)"
    # The caption's picture plays for a moment before the verdict is read.
    [ -n "$VERDICT_W" ] && { wait_still "$VERDICT_W" 10 || echo "note: the verdict window keeps changing"; }
}
# The next question with F5. Next on a question not answered right checks it
# first: its verdict is closed without the right answer. Waits until the
# window shows the next question.
next_question() {
    local before v end=$((SECONDS + 20))
    focus "$W_TEST"
    before="$(window_digest "$W_TEST" $TEST_VIEW)"
    keys F5
    while [ $SECONDS -lt $end ]; do
        v="$(xdotool search --onlyvisible --name '^(Пояснение к ответу|Проверка)' 2>/dev/null | head -n 1)"
        if [ -n "$v" ]; then
            wait_still "$v" 10
            focus "$v"
            keys Escape
            wait_window_gone "$v" 20 || echo "note: the verdict window stays"
            continue
        fi
        if [ "$(window_digest "$W_TEST" $TEST_VIEW)" != "$before" ]; then
            wait_still "$W_TEST" 10 $TEST_VIEW
            # A verdict window over the panel changes it as well.
            [ -n "$(xdotool search --onlyvisible --name '^(Пояснение к ответу|Проверка)' 2>/dev/null)" ] ||
                return 0
        fi
        sleep 0.2
    done
    echo "note: F5 showed no other question"
}

# ---- the tests view lists the section's tests; a link opens the training test ----
focus "$W_BOOK"
COMBO_AREA="0 90 300 120"     # viewer: the switch and where its list drops down
before="$(window_digest "$W_BOOK" $COMBO_AREA)"
click_at "$W_BOOK" $VIEW_COMBO
wait_change "$W_BOOK" "$before" 10 $COMBO_AREA || echo "note: the switch's list did not show"
keys Down Return
if wait_file_text "$PAGES/seektmp.htm" "Все тестовые задания" 20 &&
    wait_file_text "$PAGES/seektmp.htm" "$TEST_NAME" 1; then
    wait_marks "$W_BOOK" $TESTS_LINK_X 70 900 link 1 20 >/dev/null ||
        echo "note: the tests view shows no link"
    wait_still "$W_BOOK" 10
    shot "tests-view"
    record "the tests view lists all tests" PASS
else
    shot "no-tests-view"
    need FAIL "the tests view lists all tests" "seektmp.htm lacks the list of tests"
fi
PAGE_AREA="420 60 840 900"    # viewer: the page, right of the tree
before="$(window_digest "$W_BOOK" $PAGE_AREA)"
click_at "$W_BOOK" $SECTION_ITEM
if wait_file_text "$PAGES/seektmp.htm" "раздела (темы) \"$SECTION\"" 20 &&
    wait_file_text "$PAGES/seektmp.htm" "!Зачет по курсу" 1; then
    # The file holds the section's page; the view shows it after the list
    # of all tests.
    wait_change "$W_BOOK" "$before" 20 $PAGE_AREA || echo "note: the page did not change"
    wait_marks "$W_BOOK" $TESTS_LINK_X 70 400 link 1 20 >/dev/null
    shot "section-tests"
    record "a section of the tests view lists its test" PASS
else
    shot "no-section-tests"
    need FAIL "a section of the tests view lists its test" "seektmp.htm lacks the section's tests"
fi
read -r -a ROWS <<<"$(marks "$W_BOOK" $TESTS_LINK_X 70 400 link)"
[ "${#ROWS[@]}" -eq 1 ] || echo "note: found ${#ROWS[@]} links on the section's tests page"
click_at "$W_BOOK" 520 "${ROWS[0]:-117}"
W_TEST="$(wait_window "^$TEST_NAME \\(Обучение\\)" 30)"
if [ -n "$W_TEST" ]; then
    # A training test asks nobody to sign in.
    if [ -z "$(wait_window '^Регистрация\.\.\.' 1)" ]; then
        record "the link opens the training test without a sign-in" PASS \
            "$(xdotool getwindowname "$W_TEST")"
    else
        record "the link opens the training test without a sign-in" FAIL "a sign-in window showed"
    fi
else
    need FAIL "the link opens the training test without a sign-in" "no window '$TEST_NAME (Обучение)'"
fi
VESKOR_PID="$(xdotool getwindowpid "$W_TEST" 2>/dev/null)"
[ -n "$VESKOR_PID" ] && PIDS+=("$VESKOR_PID")
# The first question paints after the window maps.
wait_still "$W_TEST" 20 $TEST_VIEW || echo "note: the test window keeps changing"
REG_BEFORE="$(read_registry --none-is-empty 2>&1)"

# ---- the questions: a wrong answer on the matching one, a right one where known ----
# The questions come in a random order and the second section gives two of
# its four at random, so the run looks at each question and answers what it
# can judge: the matching question (always there) gets one pair, a wrong and
# incomplete answer; the typed questions and the choice with two right
# answers (one of them is always there) get the right answer. Questions are
# told apart by the length of their text.
WRONG_DONE=0
RIGHT_DONE=0
for n in 1 2 3 4; do
    KIND="$(question_kind)"
    QRIGHT="$(text_right "$W_TEST" 195 $QUESTION_ROWS)"
    echo "question $n: $KIND, text to column $QRIGHT"
    shot "q$n-$KIND"
    if [ "$KIND" = matching ] && [ $WRONG_DONE = 0 ]; then
        WRONG_DONE=1
        read -r -a ROWS <<<"$(marks "$W_TEST" $LEFT_BULLET_X $PANEL_ROWS bullet)"
        y="${ROWS[0]:-203}"
        focus "$W_TEST"
        click_at "$W_TEST" 260 "$y"
        click_at "$W_TEST" 560 "$y"
        double_click_at "$W_TEST" $RIGHT_LIST_X "$y"
        read -r -a SET <<<"$(wait_marks "$W_TEST" $LEFT_BULLET_X $ACCORD_ROWS bullet 1 10)"
        shot "q$n-one-pair-set"
        doc_shot "$W_TEST" veskor-matching.png
        [ "${#SET[@]}" -eq 1 ] || echo "note: ${#SET[@]} correspondences set"
        check_answer
        if [ -z "$VERDICT_W" ]; then
            shot "no-verdict"
            need FAIL "a wrong answer: \"Неправильно!\" offers the right answer" "no verdict window"
        fi
        shot "verdict-wrong"
        doc_shot "$W_TEST" veskor-check.png "$VERDICT_W"
        V="$(verdict "$VERDICT_W")"
        if [ "$V" = "wrong offer" ]; then
            record "a wrong answer: \"Неправильно!\" offers the right answer" PASS
        else
            record "a wrong answer: \"Неправильно!\" offers the right answer" FAIL "seen: $V"
        fi
        click_at "$VERDICT_W" $VERDICT_YES
        wait_window_gone "$VERDICT_W" 20 || echo "note: the verdict window stays"
        read -r -a SET <<<"$(wait_marks "$W_TEST" $LEFT_BULLET_X $ACCORD_ROWS bullet 3 10)"
        shot "right-answer-shown"
        if [ "${#SET[@]}" -eq 3 ]; then
            record "\"Да\" shows the right answer in the panel" PASS "3 correspondences"
        else
            record "\"Да\" shows the right answer in the panel" FAIL \
                "${#SET[@]} correspondences in the list"
        fi
    elif [ $RIGHT_DONE = 0 ] && { [ "$KIND" = typed ] || [ "$KIND" = choice ]; } &&
        { [ "$KIND" = typed ] || [ "$QRIGHT" -gt 490 ]; }; then
        # Typed: the long text asks for the fast memory, the short one for a
        # medium of the external memory. Choice: the long text asks which
        # memory keeps its data, and of its three lines the widest one,
        # "оперативная память", is the only wrong one.
        RIGHT_DONE=1
        focus "$W_TEST"
        if [ "$KIND" = typed ]; then
            if [ "$QRIGHT" -gt 680 ]; then ANSWER="оперативная"; else ANSWER="жёсткий диск"; fi
            # The answer field has the keyboard when the question shows.
            type_text "$ANSWER"
            DETAIL="typed \"$ANSWER\""
        else
            # The lines of text beside the check boxes (not the panel's heading).
            read -r -a BOXES <<<"$(marks "$W_TEST" $CHOICE_BOX_X $PANEL_ROWS box)"
            LINES=()
            for l in $(text_right "$W_TEST" 228 $PANEL_ROWS lines); do
                for b in "${BOXES[@]}"; do
                    [ $((${l%%:*} - b)) -ge -8 ] && [ $((${l%%:*} - b)) -le 8 ] && LINES+=("$b:${l#*:}")
                done
            done
            WIDEST="$(printf '%s\n' "${LINES[@]}" | sort -t: -k2 -n | tail -n 1 | cut -d: -f1)"
            for l in "${LINES[@]}"; do
                [ "${l%%:*}" = "$WIDEST" ] || click_at "$W_TEST" 280 "${l%%:*}"
            done
            DETAIL="${#LINES[@]} lines, all but the widest checked"
        fi
        shot "q$n-answered-right"
        check_answer
        if [ -z "$VERDICT_W" ]; then
            shot "no-verdict"
            need FAIL "a right answer: \"Правильно!\" without the offer" "no verdict window"
        fi
        shot "verdict-right"
        V="$(verdict "$VERDICT_W")"
        if [ "$V" = "right nooffer" ]; then
            record "a right answer: \"Правильно!\" without the offer" PASS "$DETAIL"
        else
            record "a right answer: \"Правильно!\" without the offer" FAIL "$DETAIL; seen: $V"
        fi
        focus "$VERDICT_W"
        keys Escape
        wait_window_gone "$VERDICT_W" 20 || echo "note: the verdict window stays"
    fi
    [ $WRONG_DONE = 1 ] && [ $RIGHT_DONE = 1 ] && break
    [ $n -lt 4 ] || break
    next_question
done
[ $WRONG_DONE = 1 ] || record "a wrong answer: \"Неправильно!\" offers the right answer" FAIL \
    "no matching question came"
[ $RIGHT_DONE = 1 ] || record "a right answer: \"Правильно!\" without the offer" FAIL \
    "no question with a known answer came"

# ---- ending the test: no report, the testing module closes ----
focus "$W_TEST"
click_at "$W_TEST" $FINISH_BUTTON
W_CONFIRM="$(wait_window '^Тестирование$' 20)"
if [ -n "$W_CONFIRM" ]; then
    shot "finish-confirm"
    click_at "$W_CONFIRM" $CONFIRM_YES
else
    shot "no-confirm"
    need FAIL "ending the test closes veskor without a report" "no confirmation"
fi
if [ -n "$VESKOR_PID" ] && wait_pid_gone "$VESKOR_PID" 30; then
    if [ -z "$(xdotool search --onlyvisible --name '^Результаты тестирования' 2>/dev/null)" ]; then
        record "ending the test closes veskor without a report" PASS
    else
        record "ending the test closes veskor without a report" FAIL "a report window is open"
    fi
else
    shot "veskor-stays"
    record "ending the test closes veskor without a report" FAIL "veskor still running"
fi
shot "after-veskor"

# ---- no result record for the book ----
if REG="$(read_registry --none-is-empty 2>"$OUT/registry.err")"; then
    echo "$REG" >"$OUT/registry-after-test.txt"
    if [ "$(echo "$REG" | head -n 1)" = 0 ] && [ "$REG" = "$REG_BEFORE" ]; then
        record "the registry holds no result record" PASS
    else
        record "the registry holds no result record" FAIL "$(echo "$REG" | tr '\n' ' ')"
    fi
else
    record "the registry holds no result record" FAIL "$(tail -n 1 "$OUT/registry.err")"
fi
focus "$W_BOOK"
keys ctrl+t
if wait_file_text "$PAGES/seektmp.htm" "Результаты выполнения тестов" 20; then
    wait_still "$W_BOOK" 10
    shot "results-page"
    if wait_file_text "$PAGES/seektmp.htm" "!rrest://" 1 &&
        wait_file_text "$PAGES/seektmp.htm" "!$TEST_NAME" 1; then
        record "book's results page lists no result" PASS
    else
        record "book's results page lists no result" FAIL "seektmp.htm lists a result"
    fi
else
    shot "no-results-page"
    record "book's results page lists no result" FAIL "no results page"
fi

finish
