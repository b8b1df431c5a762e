#!/bin/sh
# Formats the tree's C and C++ sources with .clang-format (make format). The benchmark
# workload is kept byte for byte as it was built; hand-laid-out tables are marked
# "clang-format off" in the files themselves.
set -e
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
    echo "format: clang-format is not installed (apt-get install clang-format)" >&2
    exit 1
fi
git ls-files -z -- '*.c' '*.cpp' '*.h' ':!:bench/m68k/workload/*' | xargs -0 clang-format -i
