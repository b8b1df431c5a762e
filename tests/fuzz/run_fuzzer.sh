#!/usr/bin/env bash
# Runs one fuzz target for a bounded time from its seed corpus, in a scratch
# directory of its own (new inputs and any files the target writes stay there);
# a crash, hang, leak or sanitizer report makes the run fail and keeps the input.
# usage: run_fuzzer.sh <target> <seed dir> <seconds> <artifact dir> [libFuzzer options...]
set -euo pipefail
target=$1 seeds=$2 seconds=$3 artifacts=$4
shift 4
mkdir -p "$artifacts"
target=$(realpath "$target") seeds=$(realpath "$seeds") artifacts=$(realpath "$artifacts")
work=$(mktemp -d "${TMPDIR:-/tmp}/vantor-fuzz.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/run"
cd "$work/run"
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$work/corpus" "$seeds"
