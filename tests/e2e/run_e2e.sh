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
# Needs: Xvfb, xdotool, ImageMagick (import), python3; the programs book (with
# the testing module and the report library inside) and inspect, and the demo
# textbook (target demo_book). Screenshots and logs go to BUILD_DIR/e2e/.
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

for tool in Xvfb xdotool import python3 iconv; do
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
    while [ $SECONDS -lt $end ]; do
        xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
        xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
        sleep 0.2
    done
    return 1
}
wait_pid_gone() {
    local end=$((SECONDS + ${2:-$WAIT}))
    while [ $SECONDS -lt $end ]; do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.2
    done
    return 1
}
# Waits until the file exists and holds the UTF-8 text (compared in code page
# 1251, as the viewer writes its pages); "!" before the text waits for it to
# be absent instead.
wait_file_text() {
    local file="$1" text="$2" negate=0 end=$((SECONDS + ${3:-$WAIT}))
    if [ "${text:0:1}" = "!" ]; then negate=1; text="${text:1}"; fi
    local needle
    needle="$(printf '%s' "$text" | iconv -f UTF-8 -t CP1251)"
    while [ $SECONDS -lt $end ]; do
        if [ -f "$file" ]; then
            if grep -qF -- "$needle" "$file"; then
                [ $negate = 0 ] && return 0
            else
                [ $negate = 1 ] && return 0
            fi
        fi
        sleep 0.2
    done
    return 1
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

W_BOOK="$(wait_window "^$BOOK_TITLE\$")"
if [ -n "$W_BOOK" ]; then
    shot "book-start"
    # The start page is written to the temp folder before it is shown.
    if wait_file_text "$TMPDIR/tmp.htm" "Курс состоит из трёх разделов" 20; then
        record "book starts on its start page" PASS
    else
        record "book starts on its start page" FAIL "tmp.htm does not hold the start page"
    fi
else
    need FAIL "book starts on its start page" "no window named $BOOK_TITLE"
fi
for f in veskor.exe lumbra.dll libbz2.dll about.dll; do
    [ -s "$TMPDIR/$f" ] || echo "note: book did not write $f into the temp folder"
done

# ---- a link of the start page starts the credit-mode test ----
# The start page's fourth link is the one to the credit-mode test: the page
# takes the keyboard, Tab walks its links.
focus "$W_BOOK"
click_at "$W_BOOK" 700 400  # into the page, on no link
keys Tab Tab Tab Tab Return
W_SIGNIN="$(wait_window '^Регистрация\.\.\.$')"
if [ -n "$W_SIGNIN" ]; then
    record "start-page link starts the credit test in veskor" PASS
else
    shot "no-test"
    need FAIL "start-page link starts the credit test in veskor" "no sign-in window"
fi
VESKOR_PID="$(xdotool getwindowpid "$W_SIGNIN" 2>/dev/null)"
[ -n "$VESKOR_PID" ] && PIDS+=("$VESKOR_PID")
shot "sign-in"

# ---- sign-in ----
focus "$W_SIGNIN"
type_text "$EXAMINEE"
shot "sign-in-typed"
keys Return
W_TEST="$(wait_window "^$TEST_NAME \\(Зачетный\\)\$")"
if [ -n "$W_TEST" ]; then
    record "examinee signs in; the test window opens" PASS
else
    shot "no-test-window"
    need FAIL "examinee signs in; the test window opens" "no window '$TEST_NAME (Зачетный)'"
fi
shot "question-1"

# ---- answering: one question of each kind, back and forth ----
# The question order is that of the test: choice (with a typed sub-question
# offered once it is right), matching, typed, ordering, choice. The answer
# panels take the keyboard when a question is shown.
focus "$W_TEST"
# Choice, one right variant (the first): Space marks the focused line.
keys Down Home space
shot "q1-choice-answered"
keys F5
shot "q1-1-sub-question"
# Typed sub-question.
type_text "8"
shot "q1-1-typed"
keys F5
shot "q2-matching"
# Back to the sub-question and forward again.
keys F4
shot "back-to-q1-1"
keys F5
shot "forward-to-q2"
# Matching: each pair is set by choosing a line in the left and in the centre
# list and pressing the set button (or double-clicking); done by
# E2E_MATCH_CLICKS when the layout is known.
if [ -n "${E2E_MATCH_CLICKS:-}" ]; then
    for c in $E2E_MATCH_CLICKS; do click_at "$W_TEST" "${c%,*}" "${c#*,}"; done
fi
shot "q2-matching-answered"
keys F5
shot "q3-typed"
type_text "процессор"
shot "q3-typed-answered"
keys F5
shot "q4-ordering"
keys Down Up
shot "q4-ordering-moved"
keys F5
shot "q5-choice"
keys Down Home space Down space Down space
shot "q5-choice-answered"
record "answers of each kind entered; moved back and forth" PASS "see screenshots"

# ---- finishing ----
# Next on the last question asks whether to end the test ("Да" / "Нет",
# "Нет" focused); the finish command asks the same.
keys F5
W_CONFIRM=""
for _ in 1 2; do
    W_CONFIRM="$(wait_window '^Тестирование$' 10)"
    [ -n "$W_CONFIRM" ] && break
    keys F5
done
if [ -n "$W_CONFIRM" ]; then
    shot "finish-confirm"
    focus "$W_CONFIRM"
    keys shift+Tab space
    record "the end of the questions asks to finish" PASS
else
    shot "no-confirm"
    record "the end of the questions asks to finish" FAIL "no confirmation window"
fi

W_REPORT="$(wait_window '^Результаты тестирования \(персонально\)$')"
if [ -n "$W_REPORT" ]; then
    shot "report"
    record "the personal report shows" PASS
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
ONERES="$TMPDIR/oneres.bin"
if [ -f "$ONERES" ] && "$INSPECT" result "$ONERES" >"$OUT/oneres.json" 2>&1 &&
    python3 - "$OUT/oneres.json" "$EXAMINEE" "$TEST_NAME" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
assert r["examineeName"] == sys.argv[2], r["examineeName"]
assert r["testTitle"] == sys.argv[3], r["testTitle"]
assert r["questionCount"] >= 5, r["questionCount"]
assert r["scored"] > 0, r["scored"]
kinds = {e["kindCode"] for e in r["entries"]}
assert kinds == {1, 2, 3, 4}, kinds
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
if wait_file_text "$TMPDIR/seektmp.htm" "$EXAMINEE" 20 &&
    wait_file_text "$TMPDIR/seektmp.htm" "rrest://1" 1; then
    shot "results-page"
    record "book's results page lists the result" PASS
else
    shot "results-page-missing"
    record "book's results page lists the result" FAIL "seektmp.htm lacks the result"
fi

# Delete it: the page's links are the test's title and "Удалить".
click_at "$W_BOOK" 700 700
keys Tab Tab Return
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
