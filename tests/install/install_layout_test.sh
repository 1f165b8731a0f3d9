#!/usr/bin/env bash
# install_layout_test.sh BUILD_DIR CMAKE
# What the README's install command needs of a build, and what it lays out.
set -u
BUILD="$1"
CMAKE="$2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The files the install copies, as the generated install script names them.
mapfile -t sources < <(grep -ho 'FILES "[^"]*"' "$BUILD"/cmake_install.cmake |
                       sed 's/^FILES "//; s/"$//' | sort -u)
[ "${#sources[@]}" -gt 0 ] || { echo "FAIL: the build installs nothing"; exit 1; }

# 1. Each file of the build tree that the install takes is built on the way
#    to the viewer, the only target scripts/run.sh builds: some command that
#    building book runs (up to date or not) writes it.
if [ -f "$BUILD/build.ninja" ] && command -v ninja >/dev/null; then
    commands="$(ninja -C "$BUILD" -t commands book 2>/dev/null)"
    [ -n "$commands" ] || fail "ninja lists no commands for the target book"
    written() {  # written RELATIVE_PATH: named whole in one of the commands
        grep -qE "(^|[ /\"'])${1//./\\.}([ \"']|\$)" <<<"$commands"
    }
    for f in "${sources[@]}"; do
        case "$f" in
        "$BUILD"/*)
            rel="${f#"$BUILD"/}"
            written "$rel" || fail "building book does not build $rel"
            ;;
        esac
    done
    for rel in testing/veskor.dll testing/lumbra.dll testing/libbz2.dll testing/about.dll \
        testing/book.dll; do
        written "$rel" || fail "building book does not lay out $rel"
    done
else
    echo "note: not a Ninja build; what book builds is not checked"
fi

# 2. The build tree's testing module finds its libraries beside it, the same
#    files as those they are copies of.
same() {  # same COPY ORIGINAL
    [ -s "$1" ] || { fail "${1#"$BUILD"/} is missing"; return; }
    cmp -s "$1" "$2" || fail "${1#"$BUILD"/} differs from $2"
}
same "$BUILD/testing/veskor.dll" "$BUILD/testing/veskor"
same "$BUILD/testing/lumbra.dll" "$BUILD/report/liblumbra.so"
same "$BUILD/testing/about.dll" "$BUILD/textbook/ui/res/about.dll"
bz2="$(grep -ho 'RENAME "libbz2.dll" FILES "[^"]*"' "$BUILD"/cmake_install.cmake |
       sed 's/.*FILES "//; s/"$//')"
[ -z "$bz2" ] || same "$BUILD/testing/libbz2.dll" "$bz2"
[ -s "$BUILD/testing/book.dll" ] || fail "testing/book.dll is missing"

# 3. The install lays the programs out in a folder of their own.
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
if ! "$CMAKE" --install "$BUILD" --prefix "$prefix" >"$prefix.log" 2>&1; then
    fail "the install failed: $(tail -3 "$prefix.log")"
else
    for f in veskor veskor.dll book.dll lumbra.dll about.dll book; do
        [ -s "$prefix/bin/$f" ] || fail "bin/$f is not installed"
    done
    for f in veskor veskor.dll book.dll lumbra.dll book; do
        [ -x "$prefix/bin/$f" ] || fail "bin/$f is not executable"
    done
    [ -z "$bz2" ] || cmp -s "$prefix/bin/libbz2.dll" "$bz2" || fail "bin/libbz2.dll is not $bz2"
    cmp -s "$prefix/bin/veskor" "$BUILD/testing/veskor" || fail "bin/veskor is not the program built"
    cmp -s "$prefix/bin/veskor.dll" "$prefix/bin/veskor" || fail "bin/veskor.dll is not bin/veskor"
    cmp -s "$prefix/bin/lumbra.dll" "$BUILD/report/liblumbra.so" ||
        fail "bin/lumbra.dll is not the report library built"
fi
rm -f "$prefix.log"

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
