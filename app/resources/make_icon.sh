#!/bin/sh
# Draws the application icon (a router with a download arrow) in 32x32 and
# 16x16, 16 colours, with ImageMagick, and renders the larger sizes the
# desktop uses (48, 64, 128, 256 px) from icon.svg, the same drawing as the
# 32x32 one on a 32-unit grid, with rsvg-convert (librsvg2-bin). The PNGs are
# committed; run this only to change the picture (and change icon.svg with
# the 32x32 drawing below).
set -e
cd "$(dirname "$0")"
convert -size 32x32 xc:none \
  -fill '#1c4f9c' -stroke '#0b2a5c' -draw 'roundrectangle 2,17 29,28 3,3' \
  -stroke none -fill '#7fd14a' -draw 'circle 8,23 8,25' \
  -fill '#7fd14a' -draw 'circle 14,23 14,25' \
  -fill '#f2c230' -draw 'circle 20,23 20,25' \
  -stroke '#333333' -strokewidth 2 -draw 'line 24,17 27,10' \
  -stroke none -fill '#e8552a' -draw 'polygon 9,2 17,2 17,7 21,7 13,14 5,7 9,7' \
  -colors 16 PNG8:icon_32.png
convert -size 16x16 xc:none \
  -fill '#1c4f9c' -stroke '#0b2a5c' -draw 'roundrectangle 1,8 14,14 1,1' \
  -stroke none -fill '#7fd14a' -draw 'point 4,11 point 5,11 point 7,11 point 8,11' \
  -fill '#f2c230' -draw 'point 10,11 point 11,11' \
  -fill '#e8552a' -draw 'polygon 5,0 9,0 9,3 11,3 7,7 3,3 5,3' \
  -colors 16 PNG8:icon_16.png
for size in 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" icon.svg -o "icon_$size.png"
  # No time stamps or other text chunks: the same picture gives the same file.
  convert "icon_$size.png" -strip "PNG32:icon_$size.png"
done
