#!/usr/bin/env bash
# Makes the README's screenshots again, light and dark, with the project's own
# screenshot tools (bench/result_panels, bench/similar_images) under Xvfb,
# and writes them into docs/ squeezed to at most 200 KB each.
#
#   scripts/docs-screenshots.sh [BUILD_DIR]     (build/ unless given)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

bash scripts/install-deps.sh --docs
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target result_panels similar_images

shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
screen=(xvfb-run -a -s "-screen 0 1920x1080x24")
"${screen[@]}" "$build/bin/result_panels" --scan-screenshots "$shots/scan" >/dev/null
"${screen[@]}" "$build/bin/similar_images" --screenshots "$shots/images" >/dev/null

# docs/<name>-<look>.png from <folder>/<shot>-<look>.png
take() {
  local from=$1 name=$2 look
  for look in light dark; do
    local out="docs/$name-$look.png"
    pngquant --force --skip-if-larger --quality 70-95 --output "$out" "$shots/$from-$look.png" \
      || cp "$shots/$from-$look.png" "$out"
    local size
    size=$(stat -c %s "$out")
    if [ "$size" -gt 204800 ]; then
      echo "$out is $size bytes, over 200 KB" >&2
      exit 1
    fi
    echo "$out: $size bytes"
  done
}
mkdir -p docs
take scan/dup-picture-chosen duplicates
take images/06-result-picked similar-images
take scan/large-selected large-files
