#!/usr/bin/env bash
# Whole-system run in a real X server: the information files come from the
# test server. The test server serves an "info" folder with a picture and a
# document on 127.0.0.1; the testing module, with every command shown, gets
# the server through its settings window (the add button, then the editor of
# the added server), and the editor's "Обновить информацию" downloads the
# files into "chart" beside the module. The Information menu then offers the
# picture, whose item opens the picture window; the server's counters show
# the client asked for the index size, the index and each file.
#
# usage: tests/e2e/run_e2e_info_update.sh [BUILD_DIR]   (default: build)
# Needs what run_e2e.sh needs (shared parts in lib.sh), the testing module
# (target veskor), the test server (target testserver) and the switch helper
# (target veskor_switch_helper). Screenshots and logs go to
# BUILD_DIR/e2e-info-update/; the shot of the picture window over the main
# window is also docs/veskor-info.png when E2E_DOC_SHOTS=1.
# Exit status: 0 when every step passed, 1 otherwise, 77 when a program or
# tool is missing (ctest reports that as skipped).

set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" e2e-info-update

VESKOR="$BUILD/testing/veskor"
SERVER="$BUILD/tools/testserver/testserver"
SWITCH="$BUILD/tests/dialogs_ui/veskor_switch_helper"
for f in "$VESKOR" "$SERVER" "$SWITCH"; do
    [ -x "$f" ] || { echo "SKIP: $f is not built"; exit 77; }
done
command -v convert >/dev/null || { echo "SKIP: convert is not installed"; exit 77; }

# ---- the server's information files: a picture and a document ----
SRV="$OUT/server"
mkdir -p "$SRV/info"
convert -size 360x240 gradient:'#fadcb4-#f0a060' -fill '#e6a028' -stroke '#604010' \
    -draw 'circle 180,120 180,40' -fill '#3070c0' -stroke none \
    -draw 'rectangle 40,170 120,220' "$SRV/info/Схема.jpg" ||
    need FAIL "the server's picture is made" "convert failed"
printf 'doc' >"$SRV/info/Отчёт.doc"

start_testserver "$SRV"


# ---- the testing module in a folder of its own, every command shown ----
PROG="$OUT/prog"
mkdir -p "$PROG"
cp "$VESKOR" "$PROG/veskor"
"$SWITCH" on || need FAIL "the switch that shows every command is set" "veskor_switch_helper failed"

QT_LOGGING_RULES="quorvel.veskor.info=true" "$PROG/veskor" >"$OUT/veskor.log" 2>&1 &
PIDS+=($!)
W_MAIN="$(wait_window '^Тестирование$' 30)"
[ -n "$W_MAIN" ] || need FAIL "the testing module starts" "no main window"
wait_still "$W_MAIN" 10 || echo "note: the main window keeps changing"
record "the testing module starts" PASS


# ---- the settings: "Сервис", then "Параметры..." ----
focus "$W_MAIN"
before="$(window_digest "$W_MAIN")"
keys alt+Cyrillic_es
wait_change "$W_MAIN" "$before" 10 || echo "note: no menu seen"
keys Cyrillic_pe
W_OPT="$(wait_window '^Параметры\.\.\.' 20)"
[ -n "$W_OPT" ] || need FAIL "the settings command opens the settings" "no window"
record "the settings command opens the settings" PASS
wait_still "$W_OPT" 10 || echo "note: the settings keep changing"

# ---- a new server: the green plus, then its address and port ----
PLUS="$(find_colour "$W_OPT" 0 144 0 0 120 20 70)" ||
    need FAIL "the add-server button is on the server page" "no green plus"
click_at "$W_OPT" $PLUS
W_ED="$(wait_window '^Новый сервер удаленного тестирования' 20)"
[ -n "$W_ED" ] || need FAIL "the add button opens the server editor" "no editor"
wait_still "$W_ED" 10 || echo "note: the editor keeps changing"
type_text "Проверочный"
# The four address parts, each clicked (at 104, 154, 204, 254 in the group
# at 12,58; 40x21 at row 23) and typed.
x=136
for part in 127 0 0 1; do
    click_at "$W_ED" $x 91
    type_text "$part"
    x=$((x + 50))
done
# The port field (104,115 in its group at 12,58) holds 500: its text is
# selected from the end and the server's port typed over it.
click_at "$W_ED" 150 183
keys End shift+Home
type_text "$PORT"
shot "new-server"
# "ОК" of the editor (196,326 75x25).
click_at "$W_ED" 233 338
if wait_window_gone "$W_ED" 20; then
    record "the editor's OK takes the server" PASS
else
    shot "editor-stays"
    need FAIL "the editor's OK takes the server" "the editor stays"
fi
wait_still "$W_OPT" 10 || echo "note: the settings keep changing"
shot "server-listed"

# ---- the server's editor: a double click on its row ----
double_click_at "$W_OPT" 90 ${E2E_ROW_Y:-92}
W_ED="$(wait_window '^Изменить данные сервера №1' 20)"
if [ -z "$W_ED" ]; then
    shot "no-server-editor"
    need FAIL "a double click on the row opens the server's editor" "no editor"
fi
record "a double click on the row opens the server's editor" PASS
wait_still "$W_ED" 10 || echo "note: the editor keeps changing"
shot "server-editor"

# ---- "Обновить информацию" (158,290 160x25) ----
click_at "$W_ED" 238 302
if wait_stats 60 /infosize /infotree /getminfo0 /getminfo1; then
    record "the client asks /infosize, /infotree and /getminfo0, /getminfo1" PASS
else
    shot "no-download"
    record "the client asks /infosize, /infotree and /getminfo0, /getminfo1" FAIL "$STATS"
fi
# The files arrive whole under "chart" beside the module.
end=$((SECONDS + 30))
until cmp -s "$SRV/info/Схема.jpg" "$PROG/chart/Схема.jpg" &&
    cmp -s "$SRV/info/Отчёт.doc" "$PROG/chart/Отчёт.doc"; do
    [ $SECONDS -lt $end ] || break
    sleep 0.2
done
if cmp -s "$SRV/info/Схема.jpg" "$PROG/chart/Схема.jpg" &&
    cmp -s "$SRV/info/Отчёт.doc" "$PROG/chart/Отчёт.doc"; then
    record "the information files arrive whole in chart" PASS
else
    record "the information files arrive whole in chart" FAIL "$(ls "$PROG/chart" 2>&1 | tr '\n' ' ')"
fi
# The loading window closes when the download is over; a message box of the
# main window's caption would be a failure of the transfer.
if BOX="$(timeout 3 xdotool search --sync --onlyvisible --name '^Тестирование$' 2>/dev/null |
    grep -vx "$W_MAIN" | head -n 1)" && [ -n "$BOX" ]; then
    shot "download-message"
    record "the download passes without a message" FAIL "a message box"
    focus "$BOX"
    keys Return
fi

# ---- the editor and the settings closed ----
# "Отмена" of the editor (277,326 75x25), then Escape for the settings.
click_at "$W_ED" 314 338
wait_window_gone "$W_ED" 20 || need FAIL "Cancel closes the server's editor" "the editor stays"
focus "$W_OPT"
keys Escape
wait_window_gone "$W_OPT" 20 || need FAIL "Escape closes the settings" "the settings stay"
wait_still "$W_MAIN" 10 || echo "note: the main window keeps changing"

# ---- the Information menu: Отчёт, then Схема ----
focus "$W_MAIN"
before="$(window_digest "$W_MAIN")"
keys alt+Cyrillic_i
if ! wait_change "$W_MAIN" "$before" 5; then
    # The mnemonic did not reach the menu bar: walk to it.
    keys Escape Escape
    keys alt Right Right Down
    wait_change "$W_MAIN" "$before" "$WAIT" >/dev/null
fi
shot "information-menu"
keys Down Return
W_PIC="$(wait_window '^Схема$' "$WAIT")"
if [ -z "$W_PIC" ]; then
    shot "no-picture-window"
    need FAIL "the downloaded picture's item opens the picture window" "no window \"Схема\""
fi
record "the downloaded picture's item opens the picture window" PASS
check_picture_window "$W_PIC"
finish
