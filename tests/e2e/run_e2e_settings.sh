#!/usr/bin/env bash
# Whole-system run in a real X server: the testing module's settings windows.
# A server is added through the server editor (typing a Backspace into an
# address part that must ignore it) and an administrator is set; OK writes
# "tcpip.cf2", "user.cfg" and "pass.cfg" into the program folder, and the
# desktop, built again, shows the server's remote-testing item; one click on it
# names remote testing in the status bar. The settings
# command then asks for the administrator's login first, and a wrong password
# gets "Имя пользователя или пароль введены неправильно." while the login stays
# open; the right one opens the settings again.
#
# The program hides the settings command unless the switch "AllCommands" is
# set; the run sets it and starts a copy of the testing module in a folder of
# its own, the program folder where the settings files are written.
#
# usage: tests/e2e/run_e2e_settings.sh [BUILD_DIR]   (default: build)
# Needs what run_e2e.sh needs (shared parts in lib.sh). Screenshots and logs
# go to BUILD_DIR/e2e-settings/.
# Exit status: 0 when every step passed, 1 otherwise, 77 when a program or
# tool is missing (ctest reports that as skipped).

set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" e2e-settings

VESKOR="$BUILD/testing/veskor"
SWITCH="$BUILD/tests/dialogs_ui/veskor_switch_helper"
for f in "$VESKOR" "$SWITCH"; do
    [ -x "$f" ] || { echo "SKIP: $f is not built"; exit 77; }
done
PROG="$OUT/prog"
mkdir -p "$PROG"
cp "$VESKOR" "$PROG/veskor"
"$SWITCH" on || need FAIL "the switch that shows every command is set" "veskor_switch_helper failed"

# The settings command through the menu, as a person would: "Сервис", then
# "Параметры...".
settings_command() {
    focus "$W_MAIN"
    local before
    before="$(window_digest "$W_MAIN")"
    keys alt+Cyrillic_es
    # The menu is open when it is painted over the window.
    wait_change "$W_MAIN" "$before" 10 || echo "note: no menu seen"
    keys Cyrillic_pe
}

# The five texts of each server in "tcpip.cf2", one line per server, "|" between.
server_list() {
    python3 - "$PROG/tcpip.cf2" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pos, rows, row = 0, [], []
while pos < len(data):
    n = struct.unpack_from("<i", data, pos)[0]
    pos += 4
    row.append(data[pos:pos + max(n, 0)].decode("cp1251"))
    pos += max(n, 0)
    if len(row) == 5:
        rows.append("|".join(row))
        row = []
assert not row, "a cut server"
print("\n".join(rows))
PY
}

QT_LOGGING_RULES="quorvel.veskor.info=true" "$PROG/veskor" >"$OUT/veskor.log" 2>&1 &
VESKOR_PID=$!
PIDS+=("$VESKOR_PID")

W_MAIN="$(wait_window '^Тестирование$' 30)"
[ -n "$W_MAIN" ] || need FAIL "the testing module starts" "no main window"
wait_still "$W_MAIN" 10 || echo "note: the main window keeps changing"
record "the testing module starts" PASS

# The desktop is the main window above its status bar; the status bar's first
# panel (300 wide) is its left part.
eval "$(xdotool getwindowgeometry --shell "$W_MAIN" | sed 's/^/MAIN_/')"
DESK_H=$((MAIN_HEIGHT - 24))
PANEL0="0 $((MAIN_HEIGHT - 22)) 300 20"
# The remote-testing picture is the only desktop picture with a teal band
# (64,144,144). No server is listed yet, so none may be on the desktop now;
# otherwise the step after OK could not tell a new item from an old one.
if REMOTE="$(find_colour "$W_MAIN" 64 144 144 0 "$MAIN_WIDTH" 0 "$DESK_H")"; then
    shot "teal-before"
    record "no remote-testing item before a server is added" FAIL "teal at $REMOTE"
fi

# ---- the settings dialog without an administrator: no login ----
settings_command
W_OPT="$(wait_window '^Параметры\.\.\.' 20)"
if [ -z "$W_OPT" ]; then
    shot "no-settings"
    need FAIL "the settings command opens the settings at once" "no window"
fi
if [ -n "$(xdotool search --onlyvisible --name '^Доступ' 2>/dev/null)" ]; then
    record "the settings command opens the settings at once" FAIL "the login was asked"
else
    record "the settings command opens the settings at once" PASS
fi
wait_still "$W_OPT" 10 || echo "note: the settings keep changing"
shot "settings"

# ---- add a server: the green plus of the tool bar ----
PLUS="$(find_colour "$W_OPT" 0 144 0 0 120 20 70)" ||
    need FAIL "the add-server button is on the server page" "no green plus"
click_at "$W_OPT" $PLUS
W_ED="$(wait_window '^Новый сервер удаленного тестирования' 20)"
[ -n "$W_ED" ] || need FAIL "the add button opens the server editor" "no editor"
record "the add button opens the server editor" PASS
wait_still "$W_ED" 10 || echo "note: the editor keeps changing"
# The name has the focus; Tab goes on to the address option, then its parts.
type_text "Кафедра"
keys Tab Tab
type_text "10"
keys Tab
type_text "0"
keys Tab
type_text "0"
keys Tab
# Backspace in an address part is ignored: the 7 stays.
type_text "7"
keys BackSpace
shot "editor"
# "ОК" of the editor (its place is fixed: 196,326 75x25).
click_at "$W_ED" 233 338
if wait_window_gone "$W_ED" 20; then
    record "the editor's OK takes the server" PASS
else
    shot "editor-stays"
    need FAIL "the editor's OK takes the server" "the editor stays"
fi

# ---- the administrator: the "Доступ" page through the keyboard ----
focus "$W_OPT"
# From "Отмена" (the focus at show) past "Помощь" to the page tabs, then the next page.
keys Tab Tab Right Tab
type_text "admin"
keys Tab
type_text "secret"
keys Tab
type_text "secret"
shot "administrator"
# "OK" of the dialog (164,216 75x25).
click_at "$W_OPT" 201 228
if wait_window_gone "$W_OPT" 20; then
    record "OK closes the settings" PASS
else
    shot "settings-stay"
    need FAIL "OK closes the settings" "the dialog stays"
fi

# ---- the desktop built again: the new server's remote-testing item ----
end=$((SECONDS + 20))
until REMOTE="$(find_colour "$W_MAIN" 64 144 144 0 "$MAIN_WIDTH" 0 "$DESK_H")"; do
    [ $SECONDS -lt $end ] || break
    sleep 0.3
done
if [ -n "$REMOTE" ]; then
    wait_still "$W_MAIN" 10 || echo "note: the main window keeps changing"
    shot "desktop-after-ok"
    record "the new server's item is on the desktop" PASS
    # One click on it names remote testing in the status bar's first panel.
    focus "$W_MAIN"
    before="$(window_digest "$W_MAIN" $PANEL0)"
    click_at "$W_MAIN" $REMOTE
    if wait_change "$W_MAIN" "$before" 10 $PANEL0; then
        shot "remote-item-clicked"
        record "a click on the item changes the status bar" PASS
    else
        shot "status-bar-unchanged"
        record "a click on the item changes the status bar" FAIL "panel unchanged"
    fi
else
    shot "no-remote-item"
    record "the new server's item is on the desktop" FAIL "no teal picture"
fi

LIST="$(server_list 2>&1)"
if [ "$LIST" = "Кафедра|10.0.0.7||500|00" ]; then
    record "tcpip.cf2 holds the server, Backspace ignored" PASS
else
    record "tcpip.cf2 holds the server, Backspace ignored" FAIL "$LIST"
fi
modes="$(stat -c %a "$PROG/user.cfg" "$PROG/pass.cfg" 2>&1 | tr '\n' ' ')"
if [ "$modes" = "600 600 " ] && [ "$(stat -c %s "$PROG/user.cfg")" = 26 ]; then
    record "user.cfg and pass.cfg written for their owner only" PASS
else
    record "user.cfg and pass.cfg written for their owner only" FAIL "$modes"
fi

# ---- the settings again: the login first ----
settings_command
W_ACC="$(wait_window '^Доступ' 20)"
if [ -z "$W_ACC" ] || [ -n "$(xdotool search --onlyvisible --name '^Параметры\.\.\.' 2>/dev/null)" ]; then
    shot "no-login"
    need FAIL "with an administrator the login comes first" "no login window"
fi
record "with an administrator the login comes first" PASS
wait_still "$W_ACC" 10 || echo "note: the login keeps changing"
type_text "admin"
keys Tab
type_text "wrong"
keys Return
BOX="$(message_box 20)"
if [ -n "$BOX" ]; then
    shot "wrong-password"
    # The box's text as the login gave it to the box (its log line).
    if grep -qF "login refused: Имя пользователя или пароль введены неправильно." \
        "$OUT/veskor.log"; then
        record "a wrong password gets its message" PASS
    else
        record "a wrong password gets its message" FAIL "not in veskor.log"
    fi
    focus "$BOX"
    keys Return
    wait_window_gone "$BOX" 20 || echo "note: the message box did not close"
else
    shot "wrong-password"
    record "a wrong password gets its message" FAIL "no message box"
fi
if xwininfo -id "$W_ACC" 2>/dev/null | grep -q IsViewable &&
    [ -z "$(xdotool search --onlyvisible --name '^Параметры\.\.\.' 2>/dev/null)" ]; then
    record "the login stays open after a wrong password" PASS
else
    record "the login stays open after a wrong password" FAIL
fi

# The entries stay; the right password opens the settings.
focus "$W_ACC"
click_at "$W_ACC" 206 52
keys ctrl+a
type_text "secret"
keys Return
W_OPT="$(wait_window '^Параметры\.\.\.' 20)"
if [ -n "$W_OPT" ]; then
    wait_still "$W_OPT" 10 || echo "note: the settings keep changing"
    shot "settings-again"
    record "the right password opens the settings" PASS
    # Escape cancels: nothing changes.
    focus "$W_OPT"
    keys Escape
    wait_window_gone "$W_OPT" 20 || record "Escape closes the settings" FAIL
else
    shot "no-settings-again"
    record "the right password opens the settings" FAIL "no settings window"
fi

kill "$VESKOR_PID" 2>/dev/null
finish
