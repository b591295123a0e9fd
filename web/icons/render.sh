#!/usr/bin/env bash
# Render the hand-written SVG pictures in src/ to PNG files.
#
# Usage: render.sh OUTDIR
#
# Writes:
#   OUTDIR/icons/icon-<name>.png   128x128, one per tool picture
#   OUTDIR/icons/surface-<key>.png 128x128, one per surface type
#   OUTDIR/IkonaTalvenor.png       1254x1254 product logo
#   OUTDIR/page-icon.png           64x64 logo (page icon)
#   OUTDIR/header-logo.png         36x36 logo (header)
#   OUTDIR/app-icon/<size>.png     application icon, 16 24 32 48 64 128 256
#
# Needs only rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail

if [ "$#" -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/src"
OUT="$1"

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "render.sh: rsvg-convert not found (install librsvg2-bin)" >&2
  exit 1
fi

TOOLS=(map poi fog stats tracktype achievements riderdna calendar
       elevation heatmap speedmap saveprofile loadprofile komoot strava)
SURFACES=(paved concrete cobbles compacted gravel dirt grass sand unknown)
APP_SIZES=(16 24 32 48 64 128 256)

# render SVG SIZE OUTFILE
render() {
  rsvg-convert --format=png --width="$2" --height="$2" --keep-aspect-ratio \
    --output="$3" "$1"
}

mkdir -p "$OUT/icons" "$OUT/app-icon"

for name in "${TOOLS[@]}"; do
  render "$SRC/icon-$name.svg" 128 "$OUT/icons/icon-$name.png"
done

for key in "${SURFACES[@]}"; do
  render "$SRC/surface-$key.svg" 128 "$OUT/icons/surface-$key.png"
done

render "$SRC/logo.svg" 1254 "$OUT/IkonaTalvenor.png"
render "$SRC/logo.svg" 64   "$OUT/page-icon.png"
render "$SRC/logo.svg" 36   "$OUT/header-logo.png"

for size in "${APP_SIZES[@]}"; do
  render "$SRC/app-icon.svg" "$size" "$OUT/app-icon/$size.png"
done

echo "render.sh: wrote ${#TOOLS[@]} tool icons, ${#SURFACES[@]} surface pictures, logo and ${#APP_SIZES[@]} app-icon sizes to $OUT"
