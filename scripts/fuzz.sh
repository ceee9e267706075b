#!/bin/sh
# Builds and runs the libFuzzer targets fuzz/fuzz_*.cpp.
#
# Usage: scripts/fuzz.sh [seconds] [target...]
#   seconds  how long each target runs (default 20)
#   target   names of targets to run (default: every fuzz/fuzz_*.cpp)
#
# Each target names the sources it needs, beside itself, in its first line:
#   // fuzz-sources: platform/text/rtf.cpp common/other.cpp
# Targets are built with clang++ against QtCore only, into fuzz-build/.
# Seeds are read from fuzz/corpus/<target>/ (left untouched); the growing
# corpus lives in fuzz-build/corpus/<target>/ and findings are written to
# fuzz-build/artifacts/. The script exits non-zero on the first finding.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
[ $# -gt 0 ] && shift
build="$root/fuzz-build"
cxx=${CXX_FUZZ:-clang++}

case "$seconds" in
    ''|*[!0-9]*) echo "usage: $0 [seconds] [target...]" >&2; exit 2 ;;
esac

if [ $# -gt 0 ]; then
    targets=$*
else
    targets=$(cd "$root/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')
fi
[ -n "$targets" ] || { echo "no fuzz targets in $root/fuzz" >&2; exit 2; }

qt_flags=$(pkg-config --cflags Qt6Core 2>/dev/null ||
           echo "-I/usr/include/x86_64-linux-gnu/qt6 -I/usr/include/x86_64-linux-gnu/qt6/QtCore")
qt_libs=$(pkg-config --libs Qt6Core 2>/dev/null || echo "-lQt6Core")

mkdir -p "$build/artifacts"
for target in $targets; do
    source="$root/fuzz/$target.cpp"
    [ -f "$source" ] || { echo "no such target: $source" >&2; exit 2; }
    extra=$(head -n 1 "$source" | sed -n 's|^// *fuzz-sources:||p')
    sources=""
    for s in $extra; do
        sources="$sources $root/$s"
    done

    echo "== building $target"
    # shellcheck disable=SC2086 # the flag lists are meant to split
    "$cxx" -std=c++20 -g -O1 -fPIC \
        -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
        -I"$root" $qt_flags \
        "$source" $sources \
        $qt_libs -o "$build/$target"

    corpus="$build/corpus/$target"
    seeds="$root/fuzz/corpus/$target"
    mkdir -p "$corpus" "$seeds"
    echo "== running $target for ${seconds}s"
    "$build/$target" "$corpus" "$seeds" \
        -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-"
done
