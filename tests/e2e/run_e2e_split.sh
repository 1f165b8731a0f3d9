#!/usr/bin/env bash
# Whole-system run of a check-mode test with its time divided per question, in a
# real X server, without the viewer: the testing module carries a small test of
# three questions and one minute (20 seconds a question) whose only finish rule
# is the finish command. Nobody touches anything: each question is shown for
# its own allowance, the seconds pair counts that allowance down, and the last
# allowance spent ends the test without a prompt: the report opens and closing
# it ends the testing module.
#
# usage: tests/e2e/run_e2e_split.sh [BUILD_DIR]   (default: build)
# Needs what run_e2e.sh needs (shared parts in lib.sh) and the demo builder.
# Screenshots and logs go to BUILD_DIR/e2e-split/.
# Exit status: 0 when every step passed, 1 otherwise, 77 when a program or
# tool is missing (ctest reports that as skipped).

set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" e2e-split
TEST_NAME="Доли времени"
DEMOBUILDER="$BUILD/tools/demobuilder/demobuilder"
VESKOR="$BUILD/testing/veskor"
LUMBRA="$BUILD/report/liblumbra.so"
for f in "$DEMOBUILDER" "$VESKOR" "$LUMBRA"; do
    [ -e "$f" ] || { echo "SKIP: $f is not built"; exit 77; }
done

# ---- the test, built as the demo tests are ----
SRC="$OUT/src"
mkdir -p "$SRC/tests" "$SRC/pages" "$OUT/streams" "$OUT/prog"
cat >"$SRC/pages/p.html" <<'EOF'
<html><head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"></head>
<body><p>Страница</p></body></html>
EOF
cat >"$SRC/book.txt" <<EOF
title: Проба времени
section: Раздел
  page: Страница | pages/p.html | start
  test: $TEST_NAME | tests/split.test
EOF
{
    echo "title: $TEST_NAME"
    echo "mode: check"
    echo "minutes: 1"
    echo "split_time: yes"
    echo "finish_rule: 1"
    echo "show_test_result: yes"
    echo
    echo "[group] Раздел"
    for n in 1 2 3; do
        echo
        echo "[question choice] Вопрос $n"
        echo "text: Вопрос номер $n"
        echo "right: да"
        echo "wrong: нет"
    done
} >"$SRC/tests/split.test"
if ! "$DEMOBUILDER" "$SRC/book.txt" "$OUT/split.book" --streams "$OUT/streams" \
    >"$OUT/demobuilder.log" 2>&1; then
    need FAIL "the demo builder builds the split-time test" "$(tail -n 1 "$OUT/demobuilder.log")"
fi
STREAM="$(ls "$OUT"/streams/*.lts 2>/dev/null | head -n 1)"
[ -n "$STREAM" ] || need FAIL "the demo builder builds the split-time test" "no stream"
record "the demo builder builds the split-time test" PASS

# ---- the testing module with the test as its first desktop item ----
cp "$VESKOR" "$OUT/prog/veskor.exe"
cp "$LUMBRA" "$OUT/prog/lumbra.dll"
"$INSPECT" set-resource "$OUT/prog/veskor.exe" TEST1 "$STREAM" >/dev/null ||
    need FAIL "the test goes into the testing module" "set-resource failed"
(cd "$OUT/prog" && exec ./veskor.exe >"$OUT/veskor.log" 2>&1) &
PIDS+=($!)
VESKOR_PID=$!
START=$SECONDS
W_TEST="$(wait_window "^$TEST_NAME \\(Проверочный\\)" 30)"
[ -n "$W_TEST" ] || need FAIL "the split-time test opens" "no test window"
record "the split-time test opens" PASS
shot "opened"

# ---- nobody answers: the allowances run out one after another ----
# The test must not end before its three allowances are spent, and must end
# soon after: the report opens by itself, with no prompt before it.
sleep 30
shot "second-question"
if xdotool getwindowname "$W_TEST" >/dev/null 2>&1 && [ -z "$(wait_window '^Тестирование$' 1)" ]; then
    record "half way through, the test runs on without a prompt" PASS
else
    record "half way through, the test runs on without a prompt" FAIL
fi
W_REPORT="$(wait_window '^Результаты тестирования \(персонально\)' 60)"
ELAPSED=$((SECONDS - START))
if [ -n "$W_REPORT" ] && [ "$ELAPSED" -ge 55 ]; then
    shot "report"
    record "the last allowance spent ends the test (${ELAPSED} s)" PASS
    focus "$W_REPORT"
    keys Escape
    wait_window_gone "$W_REPORT" 20 || record "the report closes with Esc" FAIL
else
    shot "no-report"
    record "the last allowance spent ends the test" FAIL \
        "${W_REPORT:+report too early, }no report after the allowances, ${ELAPSED} s"
fi
if wait_pid_gone "$VESKOR_PID" 30; then
    record "closing the report ends veskor" PASS
else
    record "closing the report ends veskor" FAIL "veskor still running"
fi
finish
