#!/usr/bin/env bash
# Sets up the machine, builds and starts velmora-cad.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
exec "${VELMORA_BUILD_DIR:-$here/build}/src/app/velmora-cad" "$@"
