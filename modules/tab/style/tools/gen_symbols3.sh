#!/bin/sh
# Builds gen_symbols3.cpp and writes the 3.0 symbol set into OUTPUT_DIR,
# then TorvelSymbols3.qrc beside it, which puts the files into the resource
# folder ":/TorvelStyles/V3Compatible".
# Usage: gen_symbols3.sh OUTPUT_DIR
set -e
out=$(realpath -m "$1")
here=$(dirname "$(realpath "$0")")
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
g++ -std=c++17 -fPIC -O1 "$here/gen_symbols3.cpp" -o "$build/gen_symbols3" $(pkg-config --cflags --libs Qt5Gui)
"$build/gen_symbols3" "$out"
folder=$(basename "$out")
{
    echo '<!DOCTYPE RCC>'
    echo '<RCC version="1.0">'
    echo '    <qresource prefix="/TorvelStyles">'
    for n in $(seq 33 68); do
        echo "        <file alias=\"V3Compatible/$n.pic\">$folder/$n.pic</file>"
    done
    echo '    </qresource>'
    echo '</RCC>'
} > "$(dirname "$out")/TorvelSymbols3.qrc"
