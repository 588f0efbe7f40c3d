#!/usr/bin/env bash
# Renders the README gallery: the sample object in each of the 18 draw models and the
# generated objects in draw model 15, each the Viewport of a 1040 x 580 screen (640 x
# 480) halved to 320 x 240 by facetlume-thumbnail. The script clock is fixed, so the
# random profile of the swept objects, and with it every picture, is the same each time.
#
#   tools/make_gallery.sh FACETLUME_HEADLESS FACETLUME_THUMBNAIL OUTDIR
#
# e.g. tools/make_gallery.sh build/test/facetlume-headless build/test/facetlume-thumbnail \
#   docs/gallery
set -euo pipefail

usage="usage: make_gallery.sh FACETLUME_HEADLESS FACETLUME_THUMBNAIL OUTDIR"
headless=$(realpath "${1:?$usage}")
thumbnail=$(realpath "${2:?$usage}")
out=${3:?$usage}
sample=$(realpath "$(dirname "$0")/../assets/sample.asc")

readonly viewport="0 30 640 480"  # X Y WIDTH HEIGHT of the Viewport in the window
# The draw models in the order Space steps through them from the start value 14.
readonly models=(14-nodes 15-phong 16-bilinear-phong 17-glass 00-shadow-spot-light
  01-flat-shading 02-gouraud-shading 03-environment-mapping 04-bump-mapping
  05-texture-mapping 06-gouraud-and-texture 07-double-texture 08-bump-and-texture
  09-gouraud-line 10-flat-float-zbuffer 11-textured-line-environment 12-textured-line
  13-simple-line)
# "cur object" (F2) from "file" on, each after its F2 presses; "-" takes no picture.
# The pipe is shown at a fifth of the zoom, so its picture comes last, zoomed in by
# F3 nine times (1.2^9 = 5.16); "r.sp" restores the zoom itself.
readonly objects=(object-heart object-tetrahedron object-revolution - object-pipe-and-revolution -)
# "bezier sr." (B) from "off" on, while "cur object" is "file".
readonly teaset=(object-teapot object-teacup object-teaspoon)

shots=$(mktemp -d "${TMPDIR:-/tmp}/facetlume_gallery.XXXXXX")
trap 'rm -rf "$shots"' EXIT

# Turned a little about y and x, then stopped.
{
  echo "screen 1040x580"
  echo "clock 20250107"
  echo "open $sample"
  echo "frames 20"
  echo "key F12"
  echo "frames 12"
  echo "key F11"
  for name in "${models[@]}"; do
    [[ $name == 14-nodes ]] || echo "key SPACE"
    echo "frames 1"
    echo "screenshot $shots/model-$name.ppm"
  done
  echo "key SPACE"
  echo "key SPACE"
  for name in "${objects[@]}"; do
    echo "key F2"
    [[ $name == - ]] && continue
    echo "frames 1"
    echo "screenshot $shots/$name.ppm"
  done
  for name in "${teaset[@]}"; do
    echo "key B"
    echo "frames 1"
    echo "screenshot $shots/$name.ppm"
  done
  echo "key B"
  # "Long pipe" (P): its editing view, the tube along the curve, then "off" again. The
  # editing view takes the angles from the mouse rotation, 0, and they stay so.
  echo "key P"
  echo "frames 1"
  echo "screenshot $shots/object-long-pipe-edit.ppm"
  echo "key P"
  echo "frames 1"
  echo "screenshot $shots/object-long-pipe.ppm"
  echo "key P"
  for _ in 1 2 3 4; do echo "key F2"; done
  for _ in $(seq 9); do echo "key F3"; done
  echo "frames 1"
  echo "screenshot $shots/object-pipe.ppm"
} >"$shots/gallery.script"

(cd "$shots" && "$headless" gallery.script)
mkdir -p "$out"
for shot in "$shots"/*.ppm; do
  name=$(basename "$shot" .ppm)
  # shellcheck disable=SC2086  # the four numbers of the rectangle are separate arguments
  "$thumbnail" "$shot" $viewport "$out/$name.png"
done
