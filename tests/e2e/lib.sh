#!/usr/bin/env bash
# Shared parts of the whole-system runs in a real X server (sourced by the
# run_e2e*.sh scripts): the run's own folders and environment, the virtual X
# server, the table of step results, waits with time limits, input through
# xdotool, reading marks off the screen, the viewer carrying the demo textbook
# and the reader of the book's result records in the registry hive.
#
# A script calls e2e_setup with its build folder argument (may be empty) and
# the name of its output folder under the build folder; then e2e_start_book
# starts the viewer and e2e_book_start_page waits for its start page. Every
# wait is on a window, a process or a file, with a time limit.

E2E_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BOOK_TITLE="Основы информатики"

PIDS=()
cleanup() {
    local p
    for p in "${PIDS[@]}"; do
        kill "$p" 2>/dev/null
    done
}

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

# With E2E_DOC_SHOTS=1 the screen within WINDOW's bounds (windows over it
# included), widened to take in any MORE windows, becomes the README's
# picture docs/NAME; otherwise nothing.
doc_shot() {  # doc_shot WINDOW NAME [MORE...]
    [ "${E2E_DOC_SHOTS:-0}" = 1 ] || return 0
    local WINDOW X Y WIDTH HEIGHT SCREEN w x0=-1 y0 x1 y1
    [ -n "$1" ] || { echo "note: no window for $2"; return 0; }
    # A picture of a window still painting its answer to the last key is no
    # picture of the program.
    wait_still "$1" 3 >/dev/null || echo "note: $2 taken while the window still changes (a caret?)"
    for w in "$1" "${@:3}"; do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        if [ "$x0" -lt 0 ]; then
            x0=$X y0=$Y x1=$((X + WIDTH)) y1=$((Y + HEIGHT))
        else
            [ "$X" -lt "$x0" ] && x0=$X
            [ "$Y" -lt "$y0" ] && y0=$Y
            [ $((X + WIDTH)) -gt "$x1" ] && x1=$((X + WIDTH))
            [ $((Y + HEIGHT)) -gt "$y1" ] && y1=$((Y + HEIGHT))
        fi
    done
    import -window root -crop "$((x1 - x0))x$((y1 - y0))+${x0}+${y0}" +repage "$ROOT/docs/$2" 2>/dev/null
}

# With E2E_TRIES=N (scripts/test.sh sets 2) a failed run starts once more
# from the beginning, up to N runs in all: the calling script runs again as a
# child and this shell ends with the last child's status. A plain ctest run
# tries once, so a run that misses a step shows. The folders of the failed
# tries stay as OUT.try1, ...; E2E_RETRY_LOG, when set, gets one line per
# failed try.
e2e_tries() {  # e2e_tries BUILD_DIR NAME (from e2e_setup)
    local tries="${E2E_TRIES:-1}" try rc
    [ -z "${E2E_TRY:-}" ] && [ "$tries" -gt 1 ] 2>/dev/null || return 0
    for try in $(seq 1 "$tries"); do
        E2E_TRY=$try bash "$0" "$1"
        rc=$?
        [ "$rc" = 1 ] || exit "$rc"  # passed, or skipped (77)
        rm -rf "$OUT.try$try"
        mv "$OUT" "$OUT.try$try" 2>/dev/null
        echo "== $(basename "$0"): try $try of $tries failed (its folder: $OUT.try$try) =="
        [ -n "${E2E_RETRY_LOG:-}" ] &&
            echo "$(basename "$0") try $try of $tries failed: $OUT.try$try" >>"$E2E_RETRY_LOG"
    done
    exit 1
}

# Sets up the run: BUILD and the paths of the programs, the run's folder
# BUILD/NAME (emptied) with its screenshots, temp, config and runtime folders,
# the environment that keeps everything the programs write inside it, and a
# virtual X server on a free display. Exits 77 when a tool or a program is
# missing.
e2e_setup() {  # e2e_setup BUILD_DIR NAME
    ROOT="$E2E_ROOT"
    BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
    OUT="$BUILD/$2"
    e2e_tries "$@"
    SHOTS="$OUT/shots"
    WAIT="${E2E_TIMEOUT:-60}"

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
    # The machine's hive too, never the real one under /etc/xdg.
    mkdir -p "$OUT/xdg"
    export XDG_CONFIG_DIRS="$OUT/xdg"
    export HOME="$OUT"
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8
    if [ "$(id -u)" = 0 ]; then
        # The web engine refuses to run as root with its sandbox on; only for root.
        export QTWEBENGINE_DISABLE_SANDBOX=1
    fi

    trap cleanup EXIT

    # ---- X server ----
    # The server takes a free display itself and writes its number
    # (-displayfd), so no other server can take the number between our look
    # for a free one and the start.
    : >"$OUT/display"
    # -noreset: the server keeps its keymap (below) when its last client
    # leaves, as it does between the steps of the setup.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$OUT/display" \
        >"$OUT/xvfb.log" 2>&1 &
    PIDS+=($!)
    for _ in $(seq 1 100); do
        [ "$(wc -l <"$OUT/display")" -ge 1 ] && break
        sleep 0.1
    done
    DISPLAY_N="$(head -n 1 "$OUT/display")"
    [ -n "$DISPLAY_N" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
    export DISPLAY=":$DISPLAY_N"
    for _ in $(seq 1 100); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
        sleep 0.1
    done
    xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "FAIL: Xvfb did not start"; exit 1; }
    e2e_cyrillic_keys || echo "note: the Cyrillic letters have no keys; typing them may lose letters"
}

# xdotool types a letter missing from the keymap by binding it to a spare key
# for one key press and taking the binding back at once; a program that reads
# the new binding only after that (a busy machine) sees another letter or none
# ("ннн ввн" for "Иванов Иван"). Every Cyrillic letter gets a key of its own
# before any program starts, so xdotool finds them in the keymap and binds
# nothing: keys without symbols first, then the multimedia keys no run
# presses, never a modifier, and one empty key left for xdotool's own use.
e2e_cyrillic_keys() {
    python3 - <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
x.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
x.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
class ModMap(ctypes.Structure):
    _fields_ = [("max_keypermod", ctypes.c_int), ("modifiermap", ctypes.POINTER(ctypes.c_ubyte))]
x.XGetModifierMapping.restype = ctypes.POINTER(ModMap)
x.XGetModifierMapping.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")
lo, hi = ctypes.c_int(), ctypes.c_int()
x.XDisplayKeycodes(d, ctypes.byref(lo), ctypes.byref(hi))
per = ctypes.c_int()
count = hi.value - lo.value + 1
syms = x.XGetKeyboardMapping(d, lo.value, count, ctypes.byref(per))
mm = x.XGetModifierMapping(d).contents
modkeys = {mm.modifiermap[i] for i in range(8 * mm.max_keypermod)}
names = ["a", "be", "ve", "ghe", "de", "ie", "zhe", "ze", "i", "shorti", "ka", "el", "em",
         "en", "o", "pe", "er", "es", "te", "u", "ef", "ha", "tse", "che", "sha", "shcha",
         "hardsign", "yeru", "softsign", "e", "yu", "ya", "io"]
# Keys without symbols first, then the multimedia keys (150 and up) that no
# run presses; never a modifier key, and one key left empty for xdotool.
empty = [k for k in range(max(lo.value, 9), hi.value + 1)
         if all(syms[(k - lo.value) * per.value + j] == 0 for j in range(per.value))]
spare = empty[:-1] + [k for k in range(150, hi.value + 1) if k not in empty]
spare = [k for k in spare if k not in modkeys]
if len(spare) < len(names):
    sys.exit("too few spare keys")
for k, n in zip(spare, names):
    pair = (ctypes.c_ulong * 2)(x.XStringToKeysym(("Cyrillic_" + n).encode()),
                                x.XStringToKeysym(("Cyrillic_" + n.upper()).encode()))
    x.XChangeKeyboardMapping(d, k, 2, pair, 1)
x.XSync(d, 0)
x.XCloseDisplay(d)
PY
}

# ---- the test server ----
# The client's own sign-in, which the test server expects by default; the runs
# read the server's counters with it.
SERVER_USER=xlfgiwrbnft
SERVER_PASSWORD=kq47tzp61

# Starts tools/testserver on ROOT at a free port of 127.0.0.1 (it stops by
# itself after ten minutes); PORT and SERVER_PID tell where and which. The
# run stops when it does not listen.
start_testserver() {  # start_testserver ROOT [OPTION...]
    "$BUILD/tools/testserver/testserver" --root "$1" --port 0 --port-file "$OUT/port" \
        --quit-after 600 "${@:2}" >"$OUT/testserver.log" 2>&1 &
    SERVER_PID=$!
    PIDS+=("$SERVER_PID")
    PORT=""
    for _ in $(seq 1 100); do
        PORT="$(cat "$OUT/port" 2>/dev/null)"
        [ -n "$PORT" ] && break
        kill -0 "$SERVER_PID" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$PORT" ] || need FAIL "the test server listens" "no port file; see testserver.log"
    record "the test server listens" PASS "port $PORT"
}

# How often the server was asked for each path, as JSON.
server_stats() {
    python3 - "$PORT" "$SERVER_USER" "$SERVER_PASSWORD" <<'PY'
import base64, sys, urllib.request
port, user, password = sys.argv[1:]
req = urllib.request.Request("http://127.0.0.1:%s/__stats" % port)
req.add_header("Authorization",
               "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode())
print(urllib.request.urlopen(req, timeout=10).read().decode())
PY
}

# Waits until the counters show every path given at least once, or at least
# N times for a PATH=N; STATS holds the last answer.
wait_stats() {  # wait_stats SECONDS PATH[=N]...
    local end=$((SECONDS + $1))
    shift
    while :; do
        STATS="$(server_stats 2>&1)"
        python3 -c '
import json, sys
s = json.loads(sys.argv[1])
want = [(a.split("=")[0], int(a.split("=")[1]) if "=" in a else 1) for a in sys.argv[2:]]
sys.exit(0 if all(s.get(p, 0) >= n for p, n in want) else 1)' "$STATS" "$@" 2>/dev/null &&
            return 0
        [ $SECONDS -lt $end ] || return 1
        sleep 0.3
    done
}

# A visible window titled like the testing module's main window W_MAIN, other
# than it (one of its message boxes).
message_box() {  # message_box SECONDS
    local end=$((SECONDS + $1)) w
    while :; do
        for w in $(xdotool search --onlyvisible --name '^Тестирование$' 2>/dev/null); do
            [ "$w" != "$W_MAIN" ] && { echo "$w"; return 0; }
        done
        [ $SECONDS -lt $end ] || return 1
        sleep 0.2
    done
}

# The testing module's picture window W_PIC over the main window W_MAIN, once
# it has come: its shot (also the README's picture docs/veskor-info.png), at
# least the 360 x 240 of the runs' picture, and closed by a key.
check_picture_window() {  # check_picture_window W_PIC
    local WINDOW X Y WIDTH HEIGHT SCREEN
    wait_still "$1" "$WAIT" >/dev/null
    shot "picture-window"
    # The main window with the picture window over it.
    doc_shot "$W_MAIN" veskor-info.png
    eval "$(xdotool getwindowgeometry --shell "$1")"
    if [ "$WIDTH" -ge 360 ] && [ "$HEIGHT" -ge 240 ]; then
        record "the picture window is the picture's size" PASS
    else
        record "the picture window is the picture's size" FAIL "${WIDTH}x${HEIGHT}"
    fi
    focus "$1"
    keys space
    if wait_window_gone "$1" "$WAIT"; then
        record "a key closes the picture window" PASS
    else
        shot "picture-window-stays"
        record "a key closes the picture window" FAIL
    fi
}

# ---- helpers ----
# The id of the first visible window whose name matches the pattern (a regular
# expression), waiting up to the given seconds; empty when none came.
# xdotool gives up at once when a window it is looking at goes away during the
# search (an X error ends it), as the programs' short-lived windows do at
# start: search again until the time is up. Its complaints go to xdotool.err.
wait_window() {
    local end=$((SECONDS + ${2:-$WAIT})) w left
    while :; do
        left=$((end - SECONDS))
        [ "$left" -ge 1 ] || return 1
        w="$(timeout "$left" xdotool search --sync --onlyvisible --name "$1" \
                 2>>"$OUT/xdotool.err" | head -n 1)"
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.2
    done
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
# Waits until one of the page files in FOLDER (a viewer's "pages": it writes
# the page of each contents item it shows as "tmp:N.htm", N the item's place
# in the tree) holds the UTF-8 text.
wait_page_text() {  # wait_page_text FOLDER TEXT [SECONDS]
    local end=$((SECONDS + ${3:-$WAIT})) needle f
    needle="$(printf '%s' "$2" | iconv -f UTF-8 -t CP1251)"
    while :; do
        for f in "$1"/tmp:[0-9]*.htm; do
            [ -f "$f" ] && grep -qF -- "$needle" "$f" && return 0
        done
        [ $SECONDS -lt $end ] || return 1
        sleep 0.2
    done
}
# A digest of what the window shows now, all of it or the part XA YA W H
# (relative to its top-left corner).
window_digest() {  # window_digest WINDOW [XA YA W H]
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    local crop="${WIDTH}x${HEIGHT}+${X}+${Y}"
    [ $# -ge 5 ] && crop="${4}x${5}+$((X + $2))+$((Y + $3))"
    import -window root -crop "$crop" -depth 8 rgb:- 2>/dev/null | md5sum | cut -c1-32
}
# The test window's question and answer panel, without the clock and the
# counters that change by themselves (a part for window_digest).
TEST_VIEW="198 70 640 500"
# Waits until the window (or its part XA YA W H) shows the same picture twice
# in a row, 0.3 s apart: what it was painting is on the screen.
wait_still() {  # wait_still WINDOW SECONDS [XA YA W H]
    local end=$((SECONDS + ${2:-$WAIT})) a b
    a="$(window_digest "$1" "${@:3}")"
    while :; do
        sleep 0.3
        b="$(window_digest "$1" "${@:3}")"
        [ "$a" = "$b" ] && return 0
        [ $SECONDS -lt $end ] || return 1
        a="$b"
    done
}
# Waits until the window (or its part) shows something other than the digest
# taken before a key or a click, then until it is still: the answer to the
# input is painted.
wait_change() {  # wait_change WINDOW DIGEST SECONDS [XA YA W H]
    local end=$((SECONDS + ${3:-$WAIT}))
    while [ "$(window_digest "$1" "${@:4}")" = "$2" ]; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.2
    done
    wait_still "$1" "${3:-$WAIT}" "${@:4}"
}
# Whether no viewable window above WINDOW overlaps it. There is no window
# manager: the top-level windows are the root's children, which xwininfo
# lists from the top down.
on_top() {  # on_top WINDOW
    xwininfo -root -children 2>/dev/null | python3 -c '
import re, subprocess, sys
want = int(sys.argv[1])
wins = []
for line in sys.stdin:
    m = re.match(r"\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$", line)
    if m:
        wins.append(tuple(int(v, 0) for v in m.groups()))
me = [w for w in wins if w[0] == want]
if not me:
    sys.exit(1)
_, mw, mh, mx, my = me[0]
def viewable(i):
    out = subprocess.run(["xwininfo", "-id", str(i)], capture_output=True, text=True).stdout
    return "IsViewable" in out
for i, w, h, x, y in wins:
    if i == want:
        sys.exit(0)
    if x < mx + mw and mx < x + w and y < my + mh and my < y + h and viewable(i):
        sys.exit(1)
sys.exit(1)' "$1"
}
# Raises the window over the others and waits until it is on top and shows
# what it paints there.
raise_window() {  # raise_window WINDOW [SECONDS]
    local end=$((SECONDS + ${2:-$WAIT}))
    xdotool windowraise "$1"
    until on_top "$1"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.2
    done
    wait_still "$1" $((end - SECONDS > 1 ? end - SECONDS : 1))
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

# The Python head of window_pixels' scripts: it reads the screen (a PPM on
# standard input) and the window's place and size (the first four arguments)
# and gives the script w and px (the screen's width and its RGB bytes), ox, oy,
# ww, wh (the window), rgb(x, y) and dark(x, y) (a pixel by its place in the
# window) and args (the arguments after the four).
SCREEN_PY='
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
ox, oy, ww, wh = map(int, sys.argv[1:5])
args = sys.argv[5:]
def rgb(x, y):
    i = ((oy + y) * w + ox + x) * 3
    return px[i], px[i + 1], px[i + 2]
def dark(x, y):
    return sum(rgb(x, y)) < 300
'
# Runs a Python script (after SCREEN_PY) over a screenshot of WINDOW's screen.
window_pixels() {  # window_pixels WINDOW SCRIPT [ARG...]
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root -depth 8 ppm:- 2>/dev/null |
        python3 -c "$SCREEN_PY$2" "$X" "$Y" "$WIDTH" "$HEIGHT" "${@:3}"
}

# The window-relative centre of the pixels of one colour (within 40 of each
# channel) between the columns XA..XB and rows YA..YB; fails when none is there.
find_colour() {  # find_colour WINDOW R G B XA XB YA YB
    window_pixels "$1" '
r, g, b, xa, xb, ya, yb = map(int, args)
xs, ys = [], []
for y in range(ya, yb):
    for x in range(xa, xb):
        o = 3 * ((oy + y) * w + ox + x)
        p = px[o:o + 3]
        if len(p) == 3 and abs(p[0] - r) < 40 and abs(p[1] - g) < 40 and abs(p[2] - b) < 40:
            xs.append(x)
            ys.append(y)
if not xs:
    sys.exit(1)
print((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)
' "${@:2}"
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
    window_pixels "$1" '
xa, xb, ya, yb = map(int, args[:4])
kind = args[4]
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
' "${@:2}"
}

# marks, asked again until at least MIN marks are found (the window paints
# them) or the time is up; prints the last answer and fails when it has fewer.
wait_marks() {  # wait_marks WINDOW XA XB YA YB KIND MIN [SECONDS]
    local end=$((SECONDS + ${8:-$WAIT})) m n
    while :; do
        m="$(marks "$1" "$2" "$3" "$4" "$5" "$6")"
        n=$(wc -w <<<"$m")
        if [ "$n" -ge "$7" ] || [ $SECONDS -ge $end ]; then
            echo "$m"
            [ "$n" -ge "$7" ]
            return
        fi
        sleep 0.3
    done
}

# ---- the viewer, carrying the demo textbook ----
# Starts a copy of the viewer (BOOK, BOOK_PID) that carries the demo textbook.
e2e_start_book() {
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
    local r
    for r in VESKOR LUMBRA LIBBZ2; do
        "$INSPECT" resources "$BOOK" | grep -q "\"name\":\"$r\"" ||
            echo "note: book carries no $r resource"
    done

    "$BOOK" >"$OUT/book.log" 2>&1 &
    BOOK_PID=$!
    PIDS+=("$BOOK_PID")
}

# Finds the private folder of the run of a viewer (RUN), with its pages (PAGES)
# and the programs it writes out (PROGS): the folder the process holds open
# (its share of the folder; the testing module's instance lock file has a name
# of the same kind, so only a folder counts). Fails when none came in time.
book_folders() {  # book_folders PID [SECONDS]
    local end=$((SECONDS + ${2:-$WAIT})) f
    RUN=""
    while :; do
        for f in /proc/"$1"/fd/*; do
            f="$(readlink "$f" 2>/dev/null)" || continue
            case "$f" in
                */quorvel-*/*) ;;
                */quorvel-*) [ -d "$f" ] && RUN="$f" && break ;;
            esac
        done
        [ -n "$RUN" ] && break
        [ $SECONDS -lt $end ] || return 1
        sleep 0.2
    done
    PAGES="$RUN/pages"
    PROGS="$RUN/bin"
}

# Whether the viewer W_BOOK shows the demo textbook's start page: its file,
# among the viewer's pages (PAGES), holds it within SECONDS; then the view is
# given the time to paint it (a note when it does not).
start_page_shown() {  # start_page_shown SECONDS
    wait_page_text "$PAGES" "Курс состоит из трёх разделов" "$1" || return 1
    # The page is in the file; its links show when the view has painted it.
    wait_marks "$W_BOOK" 300 900 60 900 link 1 20 >/dev/null ||
        echo "note: the start page shows no link"
    wait_still "$W_BOOK" 10 || echo "note: the start page keeps changing"
}
# Clicks the start page's link to the credit test in the viewer W_BOOK (at
# 1280 x 1000); W_SIGNIN is the sign-in window of the testing module it
# starts, empty when none came within SECONDS.
CREDIT_LINK_X="660 760"        # the columns of "зачетный тест по курсу"
click_credit_link() {  # click_credit_link SECONDS
    local rows
    focus "$W_BOOK"
    read -r -a rows <<<"$(wait_marks "$W_BOOK" $CREDIT_LINK_X 80 900 link 1 20)"
    [ "${#rows[@]}" -ge 1 ] || echo "note: found no link to the credit test"
    click_at "$W_BOOK" 710 "${rows[0]:-294}"
    W_SIGNIN="$(wait_window '^Регистрация\.\.\.' "$1")"
}

# Waits for the viewer's window (W_BOOK), makes it 1280 x 1000 and checks that
# it shows its start page; the run stops when no window came.
e2e_book_start_page() {
    W_BOOK="$(wait_window "^$BOOK_TITLE\$")"
    book_folders "$BOOK_PID" 20 || need FAIL "book starts on its start page" "no run folder"
    if [ -n "$W_BOOK" ]; then
        # No window manager maximises it: the reader makes it large.
        xdotool windowsize "$W_BOOK" 1280 1000
        # The start page is written to the run's folder before it is shown.
        if start_page_shown 20; then
            shot "book-start"
            record "book starts on its start page" PASS
        else
            shot "book-start"
            record "book starts on its start page" FAIL "no page file holds the start page"
        fi
    else
        need FAIL "book starts on its start page" "no window named $BOOK_TITLE"
    fi
    local f
    for f in veskor.exe lumbra.dll libbz2.dll about.dll; do
        [ -s "$PROGS/$f" ] || echo "note: book did not write $f into its program folder"
    done
}

# ---- the book's result records in the registry hive ----
# Prints the number of records, then one line per record:
# name|title|scored|possible|grade. Fails when the hive, the book's key or its
# count is missing, unless the first argument is "--none-is-empty": then a
# missing hive, key or count is a book without records (prints 0).
read_registry() {
    python3 - "$XDG_CONFIG_HOME/quorvel-registry/HKEY_CURRENT_USER.hive" "$BOOK_TITLE" \
        "${1:-}" <<'PY'
import os, struct, sys
none_is_empty = sys.argv[3] == "--none-is-empty"
if none_is_empty and not os.path.exists(sys.argv[1]):
    print(0)
    sys.exit(0)
lines = open(sys.argv[1], encoding="utf-8-sig").read().split("\n")
assert lines[0].strip() == "QUORVEL REGISTRY 1", "not a hive"
def unquote(s, i):  # s[i] is the opening quote; returns the bytes and the end
    out = bytearray()
    i += 1
    while s[i] != '"':
        if s[i] == "\\" and s[i + 1] == "x":
            out.append(int(s[i + 2:i + 4], 16))
            i += 4
        elif s[i] == "\\":
            out += s[i + 1].encode("cp1251")
            i += 2
        else:
            out += s[i].encode("cp1251")
            i += 1
    return bytes(out), i + 1
want = ("HKEY_CURRENT_USER\\Software\\Quorvel\\EBook\\" + sys.argv[2]).lower()
values = None
current = None
i = 1
while i < len(lines):
    line = lines[i].strip()
    i += 1
    if not line or line.startswith(";"):
        continue
    if line.startswith("["):
        current = None
        if line[1:-1].lower() == want:
            values = current = values if values is not None else {}
        continue
    name, j = (b"", 1) if line.startswith("@") else unquote(line, 0)
    rest = line[j:].lstrip()[1:].lstrip()
    if rest.startswith('"'):
        data = unquote(rest, 0)[0]
    elif rest.lower().startswith("dword:"):
        data = struct.pack("<I", int(rest[6:], 16))
    else:
        assert rest.lower().startswith("hex:"), "unknown value: " + line
        h = rest[4:]
        while h.endswith("\\"):
            h = h[:-1] + lines[i].strip()
            i += 1
        data = bytes(int(b, 16) for b in h.split(",") if b.strip())
    if current is not None:
        current[name.lower()] = data
if none_is_empty and (values is None or b"resultcnt" not in values):
    print(0)
    sys.exit(0)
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
