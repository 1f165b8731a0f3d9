#!/usr/bin/env bash
# Whole-system run in a real X server: remote testing from the installed
# programs. The build is installed into a folder of the run and the testing
# module runs from its "bin" folder, with every command shown and one test
# server in its "tcpip.cf2". The test server serves the demo's tests and
# textbook as scripts/testserver.sh lays them out, on 127.0.0.1.
#
# A double click on the desktop's remote-testing item opens the chooser with
# the server's tree; the credit test is chosen with the keyboard, the examinee
# signs in with the server's template, answers and ends the test; the personal
# report shows and the result lands in the server's inbox, where its head is
# read back. Then the textbook is chosen from the same chooser: the testing
# module builds a program of its own from it, which starts on the textbook's
# start page and is closed through its menu. The server's counters show every
# request the client made.
#
# Then the build tree's testing module, with what the build lays beside it,
# builds the textbook in the same way; once that module is closed, a test link
# of the built textbook starts the testing module the textbook carries, and
# the test shows its first question.
#
# usage: tests/e2e/run_e2e_remote.sh [BUILD_DIR]   (default: build)
# Needs what run_e2e.sh needs (shared parts in lib.sh), the installed layout
# and its copy in the build tree (targets veskor, book_template, lumbra,
# book), the test server (target
# testserver), the switch helper (target veskor_switch_helper) and the server
# list helper (target veskor_server_list_helper). Screenshots and logs go to
# BUILD_DIR/e2e-remote/; the shot of the chooser is also docs/veskor-remote.png
# when E2E_DOC_SHOTS=1.
# Exit status: 0 when every step passed, 1 otherwise, 77 when a program or
# tool is missing (ctest reports that as skipped).

set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" e2e-remote
EXAMINEE="${E2E_EXAMINEE:-Иванов Иван}"
TEST_NAME="Зачет по курсу"
SERVER_NAME="Демонстрационный сервер"

SERVER="$BUILD/tools/testserver/testserver"
SWITCH="$BUILD/tests/dialogs_ui/veskor_switch_helper"
LIST_HELPER="$BUILD/tests/e2e/veskor_server_list_helper"
for f in "$SERVER" "$SWITCH" "$LIST_HELPER" "$BUILD/testing/veskor" "$BUILD/textbook/book"; do
    [ -x "$f" ] || { echo "SKIP: $f is not built"; exit 77; }
done
for f in "$BUILD"/samples/tests/credit.lts; do
    [ -f "$f" ] || { echo "SKIP: $f is not built"; exit 77; }
done

# ---- the installed programs ----
INST="$OUT/inst"
if ! cmake --install "$BUILD" --prefix "$INST" >"$OUT/install.log" 2>&1; then
    # A target the layout needs is not built: nothing to run.
    if grep -q 'file INSTALL cannot find' "$OUT/install.log"; then
        echo "SKIP: the installed layout is incomplete: $(grep -m1 'cannot find' "$OUT/install.log")"
        exit 77
    fi
    need FAIL "the programs install into the run's folder" "see install.log"
fi
BIN="$INST/bin"
missing=""
for f in veskor veskor.dll book.dll lumbra.dll about.dll book; do
    [ -s "$BIN/$f" ] || missing="$missing $f"
done
[ -z "$missing" ] || need FAIL "the programs install into the run's folder" "missing:$missing"
record "the programs install into the run's folder" PASS

# ---- the test server with the demo's tests and textbook ----
SRV="$OUT/server"
bash "$ROOT/scripts/testserver.sh" --lay-out "$BUILD" "$SRV" ||
    need FAIL "the test server listens" "the served folder is not laid out"
start_testserver "$SRV" --inbox "$OUT/inbox"

# ---- the testing module: every command shown, one server in its list ----
"$SWITCH" on || need FAIL "the switch that shows every command is set" "veskor_switch_helper failed"
"$LIST_HELPER" "$BIN/tcpip.cf2" "$SERVER_NAME" 127.0.0.1 "$PORT" ||
    need FAIL "the server list names the test server" "veskor_server_list_helper failed"

# Starts the testing module PROGRAM (VESKOR_PID, its main window W_MAIN) and
# finds the server's remote-testing item on its desktop (REMOTE); the run
# stops when either is missing. LABEL starts the steps' names.
start_module() {  # start_module PROGRAM LOG LABEL
    QT_LOGGING_RULES="quorvel.veskor.info=true" "$1" >"$OUT/$2" 2>&1 &
    VESKOR_PID=$!
    PIDS+=("$VESKOR_PID")
    W_MAIN="$(wait_window '^Тестирование$' 30)"
    [ -n "$W_MAIN" ] || need FAIL "$3 testing module starts" "no main window"
    wait_still "$W_MAIN" 10 || echo "note: the main window keeps changing"
    shot "desktop"
    record "$3 testing module starts" PASS

    # The desktop is the main window above its status bar. The remote-testing
    # picture is the only desktop picture with a teal band (64,144,144).
    eval "$(xdotool getwindowgeometry --shell "$W_MAIN" | sed 's/^/MAIN_/')"
    DESK_H=$((MAIN_HEIGHT - 24))
    local end=$((SECONDS + 20))
    until REMOTE="$(find_colour "$W_MAIN" 64 144 144 0 "$MAIN_WIDTH" 0 "$DESK_H")"; do
        [ $SECONDS -lt $end ] ||
            need FAIL "the server's remote-testing item is on the desktop" "no teal picture"
        sleep 0.3
    done
    record "the server's remote-testing item is on the desktop" PASS "at $REMOTE"
}
start_module "$BIN/veskor" veskor.log "the installed"

# Opens the chooser with a double click on the remote item; W_CHOOSER is its
# window, and the run stops when none came.
open_chooser() {  # open_chooser STEP
    focus "$W_MAIN"
    double_click_at "$W_MAIN" $REMOTE
    W_CHOOSER="$(wait_window '^Выберите тест или учебник' 60)"
    if [ -z "$W_CHOOSER" ]; then
        shot "no-chooser"
        need FAIL "$1" "no window \"Выберите тест или учебник\""
    fi
    wait_still "$W_CHOOSER" 10 || echo "note: the chooser keeps changing"
}
# Selects the row whose caption starts with the letter: the group's rows are
# opened ("*" on the first row, selected at show), then the letter is typed,
# as the tree finds a row by its first letters.
select_row() {  # select_row LETTER SHOT
    focus "$W_CHOOSER"
    local before
    before="$(window_digest "$W_CHOOSER")"
    keys asterisk
    wait_change "$W_CHOOSER" "$before" 5 >/dev/null || echo "note: the group was open already"
    before="$(window_digest "$W_CHOOSER")"
    type_text "$1"
    # The row's information shows on the right.
    wait_change "$W_CHOOSER" "$before" 10 || echo "note: typing $1 changed nothing on the screen"
    shot "$2"
}

# ---- the chooser with the server's tree ----
open_chooser "a double click on the item opens the chooser"
shot "chooser"
if wait_stats 10 /zvasizetree /zvatree; then
    record "a double click on the item opens the chooser" PASS
else
    record "a double click on the item opens the chooser" FAIL "counters: $STATS"
fi

# ---- the credit test: chosen, signed in with the server's template ----
select_row "З" "credit-chosen"
doc_shot "$W_CHOOSER" veskor-remote.png
# Enter in the tree opens the selected test.
keys Return
W_SIGNIN="$(wait_window '^Регистрация\.\.\.' 60)"
if [ -z "$W_SIGNIN" ]; then
    shot "no-sign-in"
    need FAIL "the credit test chosen; the server's sign-in shows" "no sign-in window"
fi
wait_window_gone "$W_CHOOSER" 5 || echo "note: the chooser stays on the screen"
shot "sign-in"
if wait_stats 10 /zvazhablon; then
    record "the credit test chosen; the server's sign-in shows" PASS
else
    record "the credit test chosen; the server's sign-in shows" FAIL "counters: $STATS"
fi
# The examinee signs in in W_SIGNIN; W_TEST is the credit test's window. The
# run stops, as the step STEP, when none came.
sign_in() {  # sign_in STEP SHOT_PREFIX
    focus "$W_SIGNIN"
    type_text "$EXAMINEE"
    shot "${2:-}sign-in-typed"
    keys Return
    W_TEST="$(wait_window "^$TEST_NAME \\(Зачетный\\)" 60)"
    if [ -z "$W_TEST" ]; then
        shot "${2:-}no-test-window"
        need FAIL "$1" "no window '$TEST_NAME (Зачетный)'"
    fi
}
sign_in "the examinee signs in; the test from the server opens"
wait_still "$W_TEST" 20 $TEST_VIEW || echo "note: the test window keeps changing"
shot "q1-choice"
if wait_stats 10 /getquorvel1; then
    record "the examinee signs in; the test from the server opens" PASS \
        "$(xdotool getwindowname "$W_TEST")"
else
    record "the examinee signs in; the test from the server opens" FAIL "counters: $STATS"
fi

# ---- answering ----
# The credit test's questions in order: choice (its typed sub-question follows
# a right choice), matching (passed over), typed, ordering, choice with several
# answers. F5 is "Следующий"; every move waits until the window shows it.
CHOICE_BOX_X="190 230"         # where a choice line's check box may stand
LIST_BULLET_X="186 215"        # where the bullets of a text list may stand
PANEL_ROWS="150 545"           # rows of the answer panel, below any question text
next_question() {
    local before
    before="$(window_digest "$W_TEST" $TEST_VIEW)"
    keys F5
    wait_change "$W_TEST" "$before" 20 $TEST_VIEW || echo "note: F5 changed nothing on the screen"
}
focus "$W_TEST"
read -r -a ROWS <<<"$(wait_marks "$W_TEST" $CHOICE_BOX_X 100 545 box 4 20)"
[ "${#ROWS[@]}" -ge 4 ] || echo "note: found ${#ROWS[@]} choice lines"
click_at "$W_TEST" 280 "${ROWS[0]:-195}"   # "бит", the right one
next_question
shot "q1-1-sub-question"
type_text "8"
next_question
shot "q2-matching"
next_question
shot "q3-typed"
type_text "процессор"
next_question
shot "q4-ordering"
read -r -a ROWS <<<"$(wait_marks "$W_TEST" $LIST_BULLET_X $PANEL_ROWS bullet 4 20)"
[ "${#ROWS[@]}" -ge 4 ] || echo "note: found ${#ROWS[@]} ordering lines"
click_at "$W_TEST" 300 "${ROWS[2]:-259}"
keys Up
next_question
shot "q5-choice"
read -r -a ROWS <<<"$(wait_marks "$W_TEST" $CHOICE_BOX_X 100 545 box 4 20)"
[ "${#ROWS[@]}" -ge 4 ] || echo "note: found ${#ROWS[@]} choice lines"
for i in 0 1 2; do click_at "$W_TEST" 280 "${ROWS[$i]:-224}"; done
shot "q5-choice-answered"

# ---- the end: Next on the last question asks whether to finish ----
keys F5
W_CONFIRM="$(message_box 20)"
if [ -z "$W_CONFIRM" ]; then
    shot "no-confirm"
    need FAIL "the questions answered; the end asks to finish" "no confirmation"
fi
shot "finish-confirm"
record "the questions answered; the end asks to finish" PASS
click_at "$W_CONFIRM" 104 101   # "Да"

W_REPORT="$(wait_window '^Результаты тестирования \(персонально\)' 60)"
if [ -n "$W_REPORT" ]; then
    wait_still "$W_REPORT" 20 || echo "note: the report keeps changing"
    shot "report"
    record "the personal report shows" PASS
    # The personal result the report reads, from the module's run folder (it
    # goes with the module).
    ONERES="$(find "$TMPDIR" -name oneres.bin 2>/dev/null | head -n 1)"
    [ -n "$ONERES" ] && cp "$ONERES" "$OUT/oneres.bin"
else
    shot "no-report"
    record "the personal report shows" FAIL "no report window"
fi

if [ -f "$OUT/oneres.bin" ] && "$INSPECT" result "$OUT/oneres.bin" >"$OUT/oneres.json" 2>&1 &&
    python3 - "$OUT/oneres.json" "$EXAMINEE" "$TEST_NAME" >"$OUT/oneres.txt" 2>&1 <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
assert r["examineeName"] == sys.argv[2], r["examineeName"]
assert r["testTitle"] == sys.argv[3], r["testTitle"]
print("%d %.2f %.2f" % (r["questionCount"], r["scored"], r["possible"]))
PY
then
    record "the personal result reads back (inspect result)" PASS "$(cat "$OUT/oneres.txt")"
else
    record "the personal result reads back (inspect result)" FAIL "see $OUT/oneres.json"
fi

# ---- the upload in the server's inbox ----
BODY="$OUT/inbox/result-000001.bin"
end=$((SECONDS + 30))
until [ -s "$BODY" ]; do
    [ $SECONDS -lt $end ] || break
    sleep 0.2
done
# The upload body: int32 1, int32 record size, the record (its head, the
# entries with their texts inline, the trailer), then the grade text. The head
# and every entry are walked field by field; they must fill their sizes.
# The figures must be those of the personal result when it was read.
if [ -s "$BODY" ] && python3 - "$BODY" "$EXAMINEE" "$TEST_NAME" "$(cat "$OUT/oneres.txt" 2>/dev/null)" \
    >"$OUT/upload.txt" 2>&1 <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from("<" + fmt, data, pos)
    pos += struct.calcsize("<" + fmt)
    return v[0]
def text():
    global pos
    n = take("i")
    assert 0 <= n <= len(data) - pos, "a text of %d bytes at %d" % (n, pos - 4)
    pos += n
    return data[pos - n:pos]
assert take("i") == 1, "marker"
size = take("i")
record_end = pos + size
assert 0 < size <= len(data) - pos, "record size %d" % size
take("i")                                        # reserved
name = text().decode("cp1251")
title = text().decode("cp1251")
for _ in range(3):
    text()                                       # the three directories
take("i")                                        # level index
text()                                           # level text
date, time_, scored, possible = (take("d") for _ in range(4))
take("i")                                        # minutes used
count = take("i")
answered = take("H")
take("B"); take("B")
take("i")                                        # full marks
entries_size = take("i")
entries_end = pos + entries_size
answers = 0
for _ in range(count):
    take("i"); take("i"); take("d"); take("d")   # source, number, scored, possible
    body = take("i")
    take("I")                                    # the body's CRC
    assert 0 <= body <= entries_end - pos, "a question body of %d bytes" % body
    pos += body
    text()                                       # the section
    take("i")                                    # the kind
    if text().strip(b"\r\n\0 "):
        answers += 1
    take("i")                                    # seconds spent
assert pos == entries_end, "the entries end at %d, not at %d" % (pos, entries_end)
pos = record_end
text()                                           # the grade text
assert pos == len(data), "%d bytes after the grade text" % (len(data) - pos)
assert name == sys.argv[2], "examinee %r" % name
assert title == sys.argv[3], "test %r" % title
assert count >= 5, "%d questions" % count
assert answers >= 4, "%d answers" % answers
assert possible > 0 and scored > 0, "%.2f of %.2f points" % (scored, possible)
if sys.argv[4]:
    assert sys.argv[4] == "%d %.2f %.2f" % (count, scored, possible), \
        "the personal result says %s" % sys.argv[4]
print("%s, %s: %d questions, %d answered (head says %d), %.2f of %.2f points" % (
    name, title, count, answers, answered, scored, possible))
PY
then
    record "the result lands in the server's inbox and reads back" PASS "$(cat "$OUT/upload.txt")"
else
    record "the result lands in the server's inbox and reads back" FAIL \
        "$(ls -A "$OUT/inbox" 2>&1 | tr '\n' ' ') $(tail -n 1 "$OUT/upload.txt" 2>/dev/null)"
fi
if wait_stats 10 /sendresults; then
    record "the server counted the upload" PASS
else
    record "the server counted the upload" FAIL "counters: $STATS"
fi

if [ -n "$W_REPORT" ]; then
    focus "$W_REPORT"
    keys Escape
    wait_window_gone "$W_REPORT" 20 || record "the report closes with Esc" FAIL
fi
# The module goes on with its desktop.
if ! kill -0 "$VESKOR_PID" 2>/dev/null; then
    need FAIL "the testing module goes on after the report" "it ended"
fi
end=$((SECONDS + 30))
until [ "$(xdotool getwindowname "$W_MAIN" 2>/dev/null)" = "Тестирование" ] &&
    find_colour "$W_MAIN" 64 144 144 0 "$MAIN_WIDTH" 0 "$DESK_H" >/dev/null; do
    [ $SECONDS -lt $end ] || need FAIL "the testing module goes on after the report" \
        "the main window shows \"$(xdotool getwindowname "$W_MAIN" 2>/dev/null)\""
    sleep 0.3
done
wait_still "$W_MAIN" 10 || echo "note: the main window keeps changing"
shot "desktop-after-test"
record "the testing module goes on after the report" PASS

# ---- the textbook from the same chooser: a program of its own ----
# Chooses the textbook in the chooser; the module builds a program from it
# (BOOK_EXE, BOOK_PID, its window W_BOOK at 1280 x 1000), which shows the
# textbook's start page. The download is the server's COUNT-th of the
# textbook; TAG, when given, starts the steps' names. The run stops when no
# program came.
textbook_program() {  # textbook_program COUNT [TAG]
    local tag="${2:+$2: }"
    select_row "О" "textbook-chosen"
    keys Return
    W_BOOK="$(wait_window "^$BOOK_TITLE\$" 90)"
    if [ -z "$W_BOOK" ]; then
        shot "no-textbook-program"
        need FAIL "${tag}the textbook becomes a program of its own" "no window \"$BOOK_TITLE\""
    fi
    BOOK_PID="$(xdotool getwindowpid "$W_BOOK" 2>/dev/null)"
    [ -n "$BOOK_PID" ] && PIDS+=("$BOOK_PID")
    BOOK_EXE="$(readlink "/proc/${BOOK_PID:-0}/exe" 2>/dev/null)"
    # The program was built in the temp folder; it is neither the module nor the
    # installed viewer.
    case "$BOOK_EXE" in
        "$TMPDIR"/*.exe)
            record "${tag}the textbook becomes a program of its own" PASS "$BOOK_EXE" ;;
        *)
            record "${tag}the textbook becomes a program of its own" FAIL "its program: ${BOOK_EXE:-none}" ;;
    esac
    if wait_stats 10 "/getquorvel3=$1"; then
        record "${tag}the textbook was downloaded from the server" PASS
    else
        record "${tag}the textbook was downloaded from the server" FAIL "counters: $STATS"
    fi
    xdotool windowsize "$W_BOOK" 1280 1000
    if [ -n "$BOOK_PID" ] && book_folders "$BOOK_PID" 20 && start_page_shown 30; then
        shot "textbook-program"
        record "${tag}the textbook program shows its start page" PASS
    else
        shot "textbook-program"
        record "${tag}the textbook program shows its start page" FAIL "no start page in ${RUN:-no folder}"
    fi
}
# The textbook program can run its tests: it carries the module and the
# report, and its module is the file MODULE beside the module that built it.
# TAG as for textbook_program.
carries_testing() {  # carries_testing MODULE [TAG]
    local tag="${2:+$2: }" json="$OUT/textbook-resources${2:+-${2// /-}}"
    if "$INSPECT" resources "$BOOK_EXE" >"$json.json" 2>&1 &&
        python3 - "$json.json" "$1" >"$json.txt" 2>&1 <<'PY'
import json, sys, zlib
res = {r["name"]: r for r in json.load(open(sys.argv[1]))}
missing = {"BOOK", "LUMBRA", "VESKOR"} - set(res)
assert not missing, "missing %s" % sorted(missing)
module = open(sys.argv[2], "rb").read()
carried = res["VESKOR"]
assert (carried["size"], carried["crc"]) == (len(module), zlib.crc32(module)), \
    "VESKOR is not %s" % sys.argv[2]
PY
    then
        record "${tag}the textbook program carries BOOK, LUMBRA and VESKOR" PASS "VESKOR is $1"
    else
        record "${tag}the textbook program carries BOOK, LUMBRA and VESKOR" FAIL \
            "$(tail -n 1 "$json.txt")"
    fi
}
# "Выход", the last item of the testing module's first menu.
close_module() {
    focus "$W_MAIN"
    local before
    before="$(window_digest "$W_MAIN")"
    keys alt+Cyrillic_te
    wait_change "$W_MAIN" "$before" 10 || echo "note: no menu seen"
    keys Up Return
}

open_chooser "the chooser opens again"
record "the chooser opens again" PASS
textbook_program 1
carries_testing "$BIN/veskor.dll"

# ---- closing it: "Выход" of its file menu ----
focus "$W_BOOK"
before="$(window_digest "$W_BOOK")"
keys alt+Cyrillic_ef
wait_change "$W_BOOK" "$before" 10 || echo "note: no menu seen"
keys Cyrillic_ve
if wait_pid_gone "$BOOK_PID" 30 && wait_window_gone "$W_BOOK" 10; then
    record "the textbook program closes through its menu" PASS
else
    shot "textbook-stays"
    record "the textbook program closes through its menu" FAIL "it runs on"
fi
if kill -0 "$VESKOR_PID" 2>/dev/null; then
    record "the testing module runs on" PASS
else
    need FAIL "the testing module runs on" "it ended"
fi

# ---- the testing module closed ----
# The textbook's package and program were on the module's list of temp files.
close_module
if wait_pid_gone "$VESKOR_PID" 30; then
    left="$(find "$TMPDIR" \( -name '*.exe' -o -name '*.qbx' \) 2>/dev/null)"
    if [ -z "$left" ]; then
        record "closing the module deletes the textbook's temp files" PASS
    else
        record "closing the module deletes the textbook's temp files" FAIL "$(echo $left)"
    fi
else
    shot "module-stays"
    need FAIL "closing the module deletes the textbook's temp files" "the module runs on"
fi

# ---- the build tree's testing module: its textbook runs a test ----
# The build lays out beside build/testing/veskor what the install lays beside
# bin/veskor. The module and the libraries beside it are taken as they are
# into a folder of the run, which gets the server list (the build tree's own
# folder is the developer's).
TREE="$OUT/build-tree"
mkdir -p "$TREE"
find "$BUILD/testing" -maxdepth 1 -type f \( -name veskor -o -name '*.dll' \) \
    -exec cp -p {} "$TREE/" \;
"$LIST_HELPER" "$TREE/tcpip.cf2" "$SERVER_NAME" 127.0.0.1 "$PORT" ||
    need FAIL "the server list names the test server" "veskor_server_list_helper failed"
start_module "$TREE/veskor" veskor-build-tree.log "the build tree's"
open_chooser "the build tree's module opens the chooser"
record "the build tree's module opens the chooser" PASS
textbook_program 2 "the build tree"
carries_testing "$BUILD/testing/veskor.dll" "the build tree"

# One testing module runs at a time: the one that built the textbook goes
# before the textbook starts one of its own.
close_module
wait_pid_gone "$VESKOR_PID" 30 || need FAIL "the build tree's module closes" "it runs on"
kill -0 "$BOOK_PID" 2>/dev/null ||
    need FAIL "the build tree's module closes; its textbook runs on" "the textbook ended"
record "the build tree's module closes; its textbook runs on" PASS

# ---- a test link of the built textbook: the testing module it carries ----
click_credit_link 60
if [ -z "$W_SIGNIN" ]; then
    shot "built-textbook-no-sign-in"
    need FAIL "a test link of the built textbook starts its testing module" "no sign-in window"
fi
TEXTBOOK_VESKOR_PID="$(xdotool getwindowpid "$W_SIGNIN" 2>/dev/null)"
[ -n "$TEXTBOOK_VESKOR_PID" ] && PIDS+=("$TEXTBOOK_VESKOR_PID")
# The module is the one the textbook carries, written out into its folder.
STARTED="$(readlink "/proc/${TEXTBOOK_VESKOR_PID:-0}/exe" 2>/dev/null)"
if [ "$STARTED" = "$PROGS/veskor.exe" ]; then
    record "a test link of the built textbook starts its testing module" PASS "$STARTED"
else
    record "a test link of the built textbook starts its testing module" FAIL \
        "its program: ${STARTED:-none}, not $PROGS/veskor.exe"
fi
shot "built-textbook-sign-in"
sign_in "the built textbook's test shows its first question" built-textbook-
# The first question is the choice with four lines.
read -r -a ROWS <<<"$(wait_marks "$W_TEST" $CHOICE_BOX_X 100 545 box 4 20)"
shot "built-textbook-q1"
if [ "${#ROWS[@]}" -ge 4 ]; then
    record "the built textbook's test shows its first question" PASS \
        "$(xdotool getwindowname "$W_TEST")"
else
    record "the built textbook's test shows its first question" FAIL \
        "found ${#ROWS[@]} choice lines"
fi
finish
