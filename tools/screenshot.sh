#!/usr/bin/env bash
# Takes a screenshot of the real application window on a private X server:
#   tools/screenshot.sh OUT.png [SECONDS_TO_WAIT]
# Needs a built tree (tools/build.sh) and ImageMagick's `import` (apt-get install imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "$1")
wait=${2:-6}
display=:$((RANDOM % 400 + 200))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display ./build/host/talvenor &
app=$!
sleep "$wait"
window=$(DISPLAY=$display xwininfo -root -tree | awk '/"Talvenor": \(/ && /1400x900/ {print $1; exit}')
DISPLAY=$display import -window "$window" "$out"
echo "saved $out"
