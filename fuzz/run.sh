#!/usr/bin/env bash
# Runs one fuzz target of a fuzz build (see the README) at low priority, one process on one core, from the
# seed corpus and what earlier runs kept. Inputs that crash, hang or exhaust memory land in
# <build>/fuzz-findings/<target>/.
#   fuzz/run.sh <fuzz build folder> <target> [seconds, default 600] [more libFuzzer options]
# Targets: projectfile kicadfootprint catalogfile catalogimport. A build without Clang replays the corpus once.
set -euo pipefail
build="${1:?usage: fuzz/run.sh <fuzz build folder> <target> [seconds] [options]}"
target="${2:?usage: fuzz/run.sh <fuzz build folder> <target> [seconds] [options]}"
seconds="${3:-600}"
shift $(( $# < 3 ? $# : 3 ))

binary="$build/fuzz/fuzz_$target"
[ -x "$binary" ] || { echo "No $binary: build the target fuzz_all in $build first." >&2; exit 2; }
seeds="$build/fuzz-seeds/$target"
corpus="$build/fuzz-corpus/$target"
findings="$build/fuzz-findings/$target"
mkdir -p "$corpus" "$findings"
"$build/fuzz/fuzz_write_seeds" "$build/fuzz-seeds"

# The targets read and write their files here; removed afterwards, also after a crash.
parent=/dev/shm
[ -w "$parent" ] || parent="${TMPDIR:-/tmp}"
scratch="$(mktemp -d "$parent/velmora-fuzz-run-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export VELMORA_FUZZ_SCRATCH="$scratch"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

usage="$("$binary" -help=1 2>&1 || true)"
if [[ "$usage" == *libFuzzer* ]]; then
  # Per input at most 10 s and 2 GB; a single allocation above 1 GB counts as a finding too.
  nice -n 10 "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" "$@" "$corpus" "$seeds"
else
  nice -n 10 "$binary" -timeout=10 "$corpus" "$seeds"
fi
