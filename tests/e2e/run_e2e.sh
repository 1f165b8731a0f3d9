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
# BUILD_DIR/e2e/.
# Exit status: 0 when every step passed, 1 otherwise, 77 when a program or
# tool is missing (ctest reports that as skipped).

set -u
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
OUT="$BUILD/e2e"
SHOTS="$OUT/shots"
WAIT="${E2E_TIMEOUT:-60}"
EXAMINEE="${E2E_EXAMINEE:-Иванов Иван}"
BOOK_TITLE="Основы информатики"
TEST_NAME="Зачет по курсу"

INSPECT="$BUILD/tools/inspect/inspect"
BOOK_SRC="$BUILD/textbook/book"
DEMO_BOOK="$BUILD/samples/demo.book"

for tool in Xvfb xdotool xwininfo import python3 iconv; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
for f in "$INSPECT" "$BOOK_SRC" "$DEMO_BOOK"; do
    [ -e "$f" ] || { echo "SKIP: $f is not built"; exit 77; }
done

rm -rf "$OUT"
mkdir -p "$SHOTS" "$OUT/tmp" "$OUT/config" "$OUT/runtime"
chmod 700 "$OUT/runtime"
# Everything the programs keep goes into the run's own folders: temp files,
# the registry hive, the single-instance lock.
export TMPDIR="$OUT/tmp" XDG_CONFIG_HOME="$OUT/config" XDG_RUNTIME_DIR="$OUT/runtime"
export HOME="$OUT"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8
if [ "$(id -u)" = 0 ]; then
    # The web engine refuses to run as root with its sandbox on; only for root.
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi

PIDS=()
cleanup() {
    local p
    for p in "${PIDS[@]}"; do
        kill "$p" 2>/dev/null
    done
}
trap cleanup EXIT

# ---- results table ----
declare -a STEP_NAMES STEP_RESULTS
FAILED=0
record() {  # record NAME PASS|FAIL [detail]
    STEP_NAMES+=("$1")
    STEP_RESULTS+=("$2${3:+ ($3)}")
    [ "$2" = PASS ] || FAILED=1
    echo "[$2] $1${3:+ - $3}"
}
finish() {
    echo
    echo "== e2e steps =="
    local i
    for i in "${!STEP_NAMES[@]}"; do
        printf '%-58s %s\n' "${STEP_NAMES[$i]}" "${STEP_RESULTS[$i]}"
    done
    echo "screenshots: $SHOTS"
    exit "$FAILED"
}
# Stops the run at a step that later steps cannot do without.
need() {
    [ "$1" = PASS ] && return 0
    record "$2" FAIL "${3:-}"
    echo "later steps need this one: stopping"
    shot "stopped"
    finish
}

SHOT_N=0
shot() {
    SHOT_N=$((SHOT_N + 1))
    import -window root "$SHOTS/$(printf '%02d' "$SHOT_N")-$1.png" 2>/dev/null
}

# ---- X server ----
DISPLAY_N=""
for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        DISPLAY_N=$n
        break
    fi
done
[ -n "$DISPLAY_N" ] || { echo "SKIP: no free display number"; exit 77; }
Xvfb ":$DISPLAY_N" -screen 0 1280x1024x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
PIDS+=($!)
export DISPLAY=":$DISPLAY_N"
for _ in $(seq 1 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "FAIL: Xvfb did not start"; exit 1; }

# ---- helpers ----
# The id of the first visible window whose name matches the pattern (a regular
# expression), waiting up to the given seconds; empty when none came.
wait_window() {
    timeout "${2:-$WAIT}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}
# Waits until the window is gone (closed or unmapped).
wait_window_gone() {
    local end=$((SECONDS + ${2:-$WAIT}))
    while :; do
        xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
        xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
        [ $SECONDS -lt $end ] || return 1
        sleep 0.2
    done
}
wait_pid_gone() {
    local end=$((SECONDS + ${2:-$WAIT}))
    while :; do
        kill -0 "$1" 2>/dev/null || return 0
        [ $SECONDS -lt $end ] || return 1
        sleep 0.2
    done
}
# Waits until the file exists and holds the UTF-8 text (compared in code page
# 1251, as the viewer writes its pages); "!" before the text waits for it to
# be absent instead.
wait_file_text() {
    local file="$1" text="$2" negate=0 end=$((SECONDS + ${3:-$WAIT}))
    if [ "${text:0:1}" = "!" ]; then negate=1; text="${text:1}"; fi
    local needle
    needle="$(printf '%s' "$text" | iconv -f UTF-8 -t CP1251)"
    while :; do
        if [ -f "$file" ]; then
            if grep -qF -- "$needle" "$file"; then
                [ $negate = 0 ] && return 0
            else
                [ $negate = 1 ] && return 0
            fi
        fi
        [ $SECONDS -lt $end ] || return 1
        sleep 0.2
    done
}
# Gives the window the keyboard: there is no window manager, so the pointer
# goes over the window and the window takes the input focus.
focus() {
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + 10))
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
}
keys() { xdotool key --delay 120 "$@"; }
type_text() { xdotool type --delay 80 -- "$1"; }
# Clicks at a point given relative to the window's top-left corner.
click_at() {
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + $2)) $((Y + $3)) click "${4:-1}"
}
double_click_at() {
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + $2)) $((Y + $3)) click --repeat 2 --delay 80 1
}

# The centres (window-relative rows) of the marks found between the columns XA
# and XB and the rows YA and YB of the window, by kind:
#   box     the check boxes of a choice list (a dark upright 15 to 40 rows high;
#           the column with the most of them wins),
#   bullet  the bullets of a text list (a dark dot 2 to 6 rows high, 4 columns
#           wide, light on both sides; the column with the most of them wins),
#   link    the blue text of a link (at least 5 rows high).
# The answer panels move with the question's text and with the testing
# module's layout, and a table row with the length of its texts, so the script
# looks where things are, as a person does.
marks() {  # marks WINDOW XA XB YA YB KIND
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root -depth 8 ppm:- 2>/dev/null | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, pos = [], 0
while len(fields) < 4:  # P6, width, height, maximum, blank separated
    while data[pos:pos + 1].isspace():
        pos += 1
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[pos:end])
    pos = end
pos += 1
w = int(fields[1])
px = data[pos:]
ox, oy, xa, xb, ya, yb = map(int, sys.argv[1:7])
kind = sys.argv[7]
def rgb(x, y):
    i = ((oy + y) * w + ox + x) * 3
    return px[i], px[i + 1], px[i + 2]
def dark(x, y):
    return sum(rgb(x, y)) < 300
def blue(x, y):
    r, g, b = rgb(x, y)
    return b > 150 and r < 100 and g < 100
def clusters(rows):
    out, start = [], None
    for k, y in enumerate(rows):
        if start is None:
            start = y
        if k + 1 == len(rows) or rows[k + 1] > y + 1:
            out.append((start, y))
            start = None
    return out
best = []
if kind == "link":
    rows = [y for y in range(ya, yb) if any(blue(x, y) for x in range(xa, xb + 1))]
    best = [c for c in clusters(rows) if c[1] - c[0] + 1 >= 5]
elif kind == "box":
    for x in range(xa, xb + 1):
        found = [c for c in clusters([y for y in range(ya, yb) if dark(x, y)])
                 if 15 <= c[1] - c[0] + 1 <= 40]
        if len(found) > len(best):
            best = found
else:
    for x in range(xa, xb - 2):
        rows = [y for y in range(ya, yb) if any(dark(x + d, y) for d in range(4))]
        found = [c for c in clusters(rows)
                 if 2 <= c[1] - c[0] + 1 <= 6
                 and not any(dark(x - 1, y) or dark(x + 4, y) for y in range(c[0], c[1] + 1))]
        if len(found) > len(best):
            best = found
print(" ".join(str((a + b) // 2) for a, b in best))
' "$X" "$Y" "$2" "$3" "$4" "$5" "$6"
}

# ---- the viewer, carrying the demo textbook ----
BOOK="$OUT/book"
cp "$BOOK_SRC" "$BOOK"
if ! "$INSPECT" resources "$BOOK" | python3 -c '
import json, sys
sys.exit(0 if any(r["name"] == "BOOK" for r in json.load(sys.stdin)) else 1)'; then
    # The build did not pack a textbook: give this copy the demo one, as the
    # viewer's own packing would.
    "$INSPECT" set-resource "$BOOK" BOOK "$DEMO_BOOK" >/dev/null ||
        { echo "FAIL: cannot pack the demo textbook"; exit 1; }
fi
for r in VESKOR LUMBRA LIBBZ2; do
    "$INSPECT" resources "$BOOK" | grep -q "\"name\":\"$r\"" ||
        echo "note: book carries no $r resource"
done

"$BOOK" >"$OUT/book.log" 2>&1 &
BOOK_PID=$!
PIDS+=("$BOOK_PID")

# Points in the windows (relative to their top-left corners), as laid out on
# this virtual screen with its fonts: the viewer at 1280 x 1000; the testing
# module's answer lists are found by their marks (below).
CREDIT_LINK_X="520 620"        # start page: the columns of "зачетный тест по курсу"
DELETE_LINK_X="1215 1260"      # results page: the column of the "Удалить" links
CONFIRM_YES="104 101"          # "Да" of the finish confirmation
CHOICE_BOX_X="190 230"         # where a choice line's check box may stand
LIST_BULLET_X="186 215"        # where the bullets of the left text list may stand
MATCH_CENTRE_X=640             # a point in the centre list of a matching question
PANEL_ROWS="150 545"           # rows of the answer panel, below any question text

W_BOOK="$(wait_window "^$BOOK_TITLE\$")"
if [ -n "$W_BOOK" ]; then
    # No window manager maximises it: the reader makes it large.
    xdotool windowsize "$W_BOOK" 1280 1000
    # The start page is written to the temp folder before it is shown.
    if wait_file_text "$TMPDIR/tmp.htm" "Курс состоит из трёх разделов" 20; then
        sleep 2  # let the page paint before the picture; the page is known to be there
        shot "book-start"
        record "book starts on its start page" PASS
    else
        shot "book-start"
        record "book starts on its start page" FAIL "tmp.htm does not hold the start page"
    fi
else
    need FAIL "book starts on its start page" "no window named $BOOK_TITLE"
fi
for f in veskor.exe lumbra.dll libbz2.dll about.dll; do
    [ -s "$TMPDIR/$f" ] || echo "note: book did not write $f into the temp folder"
done

# ---- a link of the start page starts the credit-mode test ----
focus "$W_BOOK"
read -r -a ROWS <<<"$(marks "$W_BOOK" $CREDIT_LINK_X 80 900 link)"
[ "${#ROWS[@]}" -ge 1 ] || echo "note: found no link to the credit test"
click_at "$W_BOOK" 570 "${ROWS[0]:-294}"
W_SIGNIN="$(wait_window '^Регистрация\.\.\.' 30)"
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
    "$INSPECT" set-resource "$TMPDIR/veskor.exe" TEST1 "$BUILD/samples/tests/credit.lts" >/dev/null &&
        "$INSPECT" set-resource "$TMPDIR/veskor.exe" BOOKNAME "$OUT/bookname" >/dev/null &&
        "$INSPECT" set-resource "$TMPDIR/veskor.exe" BOOKCFG "$OUT/bookcfg" >/dev/null
    (cd "$TMPDIR" && exec ./veskor.exe >"$OUT/veskor.log" 2>&1) &
    PIDS+=($!)
    W_SIGNIN="$(wait_window '^Регистрация\.\.\.')"
    [ -n "$W_SIGNIN" ] || need FAIL "veskor shows its sign-in window" "no sign-in window"
fi
VESKOR_PID="$(xdotool getwindowpid "$W_SIGNIN" 2>/dev/null)"
[ -n "$VESKOR_PID" ] && PIDS+=("$VESKOR_PID")
shot "sign-in"

# ---- sign-in ----
focus "$W_SIGNIN"
type_text "$EXAMINEE"
shot "sign-in-typed"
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
sleep 1  # the first question paints after the window maps
shot "q1-choice"

# ---- answering: one question of each kind, back and forth ----
# The order is the test's: choice (its typed sub-question is offered once the
# choice is right), matching, typed, ordering, choice with several answers.
# F5 is "Следующий", F4 "Предыдущий". A typed question's field has the
# keyboard when the question shows.
next_question() { keys F5; sleep 1; }
focus "$W_TEST"
read -r -a ROWS <<<"$(marks "$W_TEST" $CHOICE_BOX_X 100 545 box)"
[ "${#ROWS[@]}" -ge 4 ] || echo "note: found ${#ROWS[@]} choice lines"
click_at "$W_TEST" 280 "${ROWS[0]:-195}"   # "бит", the right one
shot "q1-choice-answered"
next_question
shot "q1-1-sub-question"
type_text "8"
next_question
shot "q2-matching"
# Matching: a line of the left list, then a double-click on a line of the
# centre list sets the pair; the centre list is shuffled, so a pair set here
# may be a wrong one.
read -r -a ROWS <<<"$(marks "$W_TEST" $LIST_BULLET_X $PANEL_ROWS bullet)"
[ "${#ROWS[@]}" -ge 3 ] || echo "note: found ${#ROWS[@]} matching lines"
for row in 0 1; do
    y="${ROWS[$row]:-$((217 + 20 * row))}"
    click_at "$W_TEST" 260 "$y"
    double_click_at "$W_TEST" $MATCH_CENTRE_X "$y"
    sleep 0.5
    # A refused pair says so in a message box; the examinee reads and closes it.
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
keys F4
sleep 1
shot "back-to-q1-1"
next_question
shot "q3-typed"
type_text "процессор"
shot "q3-typed-answered"
next_question
shot "q4-ordering"
# Ordering: the third line up by one with the Up key.
read -r -a ROWS <<<"$(marks "$W_TEST" $LIST_BULLET_X $PANEL_ROWS bullet)"
[ "${#ROWS[@]}" -ge 4 ] || echo "note: found ${#ROWS[@]} ordering lines"
click_at "$W_TEST" 300 "${ROWS[2]:-259}"
keys Up
shot "q4-ordering-moved"
next_question
shot "q5-choice"
read -r -a ROWS <<<"$(marks "$W_TEST" $CHOICE_BOX_X 100 545 box)"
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
    sleep 1
    shot "report"
    record "the personal report shows" PASS
    # The testing module deletes its temp files when it closes: keep a copy.
    cp "$TMPDIR/oneres.bin" "$OUT/oneres.bin" 2>/dev/null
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
read_registry() {
    python3 - "$XDG_CONFIG_HOME/quorvel-registry/HKEY_CURRENT_USER.hive" "$BOOK_TITLE" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"QRVLREG1", "not a hive"
pos = 8
def u32():
    global pos
    v = struct.unpack_from("<I", data, pos)[0]
    pos += 4
    return v
def s():
    global pos
    n = u32()
    v = data[pos:pos + n]
    pos += n
    return v
want = ("Software\\Quorvel\\EBook\\" + sys.argv[2]).encode("cp1251").lower()
values = None
for _ in range(u32()):
    path = s()
    vals = {}
    for _ in range(u32()):
        name = s(); u32(); vals[name.lower()] = s()
    if path.strip(b"\\").lower() == want:
        values = vals
assert values is not None, "no key for the book"
cnt = struct.unpack("<i", values[b"resultcnt"])[0]
buf = values.get(b"resultbuffer", b"")
rows = []
p = 0
def rs():
    global p
    n = struct.unpack_from("<i", buf, p)[0]
    p += 4
    v = buf[p:p + n].decode("cp1251")
    p += n
    return v
for _ in range(cnt):
    p += 4
    name = rs(); title = rs()
    date, time, scored, possible = struct.unpack_from("<dddd", buf, p); p += 48
    grade = rs()
    rows.append("%s|%s|%.2f|%.2f|%s" % (name, title, scored, possible, grade))
print(cnt)
for r in rows:
    print(r)
PY
}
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
sleep 2  # let the page paint; the file is checked below
if wait_file_text "$TMPDIR/seektmp.htm" "$EXAMINEE" 20 &&
    wait_file_text "$TMPDIR/seektmp.htm" "rrest://1" 1; then
    shot "results-page"
    record "book's results page lists the result" PASS
else
    shot "results-page-missing"
    record "book's results page lists the result" FAIL "seektmp.htm lacks the result"
fi

# Delete it with the row's "Удалить" link.
read -r -a ROWS <<<"$(marks "$W_BOOK" $DELETE_LINK_X 100 900 link)"
[ "${#ROWS[@]}" -ge 1 ] || echo "note: found no delete link"
click_at "$W_BOOK" 1236 "${ROWS[0]:-204}"
if wait_file_text "$TMPDIR/seektmp.htm" "!rrest://1" 20; then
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
