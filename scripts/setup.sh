#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need; skips what is installed.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins qt6-translations-l10n libgl-dev
  fonts-dejavu-core
  xvfb xauth imagemagick
  python3 jq unzip zip xz-utils
  gerbv
  libpolyclipping-dev
  mingw-w64
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Node.js and npm run the second Gerber reader of the tests; a Node.js from elsewhere that brings its own npm
# serves as well as Debian's.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The second Gerber reader of the tests (gerber-to-svg with resvg), from the npm registry into the build folder,
# at the versions the lock file pins. The tests that read Gerber files with it fail when it is missing, so a
# failed install stops here, loudly.
here="$(cd "$(dirname "$0")/.." && pwd)"
readers_source="$here/tests/manufacturing/readers"
readers_dir="${VELMORA_BUILD_DIR:-$here/build}/gerber-readers"
stamp="$readers_dir/node_modules/.velmora-lock"
if ! cmp -s "$readers_source/package-lock.json" "$stamp" 2>/dev/null; then
  echo "Installing the test Gerber reader into $readers_dir"
  rm -rf "$readers_dir"
  mkdir -p "$readers_dir"
  cp "$readers_source/package.json" "$readers_source/package-lock.json" "$readers_dir/"
  if ! (cd "$readers_dir" && npm ci --no-audit --no-fund --loglevel=error); then
    echo "setup.sh: npm could not install gerber-to-svg and @resvg/resvg-js into $readers_dir;" \
      "the Gerber reader tests need them (is the npm registry reachable?)" >&2
    rm -rf "$readers_dir"
    exit 1
  fi
  cp "$readers_source/package-lock.json" "$stamp"
fi
