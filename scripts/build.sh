#!/usr/bin/env bash
# Configures (once) and builds everything into build/ with Ninja.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${VELMORA_BUILD_DIR:-$here/build}"
if [ ! -f "$build_dir/build.ninja" ]; then
  launcher=()
  # A compiler cache, where the machine has one, makes rebuilds in several checkouts cheap.
  if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
fi
cmake --build "$build_dir" --parallel "$(nproc)"
