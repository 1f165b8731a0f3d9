#!/bin/sh
# Redraws the pictures of this folder: builds the painter, runs it offscreen and
# turns the logos into GIF pictures (the pages name them so).
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -fPIC -o "$work/make_pictures" "$here/make_pictures.cpp" \
    $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/make_pictures" "$work"
cp "$work"/tb_*.bmp "$work"/panel*.png "$work"/logom.bmp "$work"/tester.png "$here/"
convert "$work/logo.png" "$here/logo.gif"
convert -delay 12 -loop 0 "$work"/logomovie_*.png "$here/logomovie.gif"
