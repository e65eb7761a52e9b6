#!/usr/bin/env bash
# Regenerates the raster artwork from its SVG sources: the footer logo (8-bit grey with
# alpha) and the application icon in six sizes (8-bit RGBA). Run by hand after editing
# an SVG; the build only uses the committed PNGs.
#
# Requires rsvg-convert (Debian package librsvg2-bin) and optipng (Debian package optipng).
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in rsvg-convert optipng; do
  if ! command -v "$tool" >/dev/null; then
    echo "render-artwork: $tool not found (Debian packages librsvg2-bin and optipng)" >&2
    exit 1
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Everything renders into the scratch directory first, so a failure leaves the
# committed images as they were.
rsvg-convert --width 500 --height 500 ui/logo-pianist.svg --output "$work/logo-rgba.png"
# optipng reduces the colour type losslessly: black line art on transparency becomes
# grey + alpha. It picks the smallest form on its own and has no switch that asks for
# grey + alpha, so the result is checked (IHDR bit depth and colour type).
optipng -quiet -out "$work/logo-pianist.png" "$work/logo-rgba.png"
if [ "$(od -An -tu1 -j24 -N2 "$work/logo-pianist.png" | tr -s ' ')" != " 8 4" ]; then
  echo "render-artwork: the logo did not reduce to 8-bit grey with alpha (is it black line art on transparency?)" >&2
  exit 1
fi

icons=host/resources/icons
# 16 px has its own pixel-fitted drawing; the larger sizes share one.
rsvg-convert --width 16 --height 16 "$icons/keyvane-16.svg" --output "$work/keyvane-16.png"
for size in 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" "$icons/keyvane.svg" --output "$work/keyvane-$size.png"
done

mv "$work/logo-pianist.png" ui/logo-pianist.png
for size in 16 32 48 64 128 256; do
  mv "$work/keyvane-$size.png" "$icons/keyvane-$size.png"
done
echo "render-artwork: wrote ui/logo-pianist.png and $icons/keyvane-{16,32,48,64,128,256}.png"
