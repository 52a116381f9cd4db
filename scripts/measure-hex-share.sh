#!/usr/bin/env bash
# Runs quarn-hexmesh on the models of make-hex-share-models.sh, each at the
# mean edge of its tetrahedra, and prints one table row per model: share of
# the volume in hexahedra, scaled Jacobian, singular facets and wall time.
#   scripts/measure-hex-share.sh [BIN_DIR [MODEL_DIR]]
set -euo pipefail
bin=$(realpath "${1:-build/release/bin}")
models=$(realpath "${2:-build/hex-share-models}")
scripts=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "| model | tetrahedra | size | hexahedra | volume | min SJ | mean SJ | singular facets | time |"
echo "|---|---|---|---|---|---|---|---|---|"
for name in cylinder_coarse cylinder_fine plate_hole thin_slab two_blocks box_well; do
  msh=$models/$name.msh
  size=$(/usr/bin/python3 "$scripts/mean-edge.py" "$msh" | cut -d' ' -f1)
  out=$( cd "$work" && /usr/bin/time -f "%e" "$bin/quarn-hexmesh" -q "$msh" --size "$size" -o "$work/out" 2>"$work/time" )
  field() { echo "$out" | sed -n "s/^$1: *//p"; }
  echo "| $name | $(field input | sed 's/.*(\([0-9]*\) tetrahedra)/\1/') | $size | $(field hexahedra | cut -d' ' -f1)" \
       "| $(field 'volume covered') | $(field 'scaled Jacobian' | cut -d' ' -f1) | $(field 'scaled Jacobian' | cut -d' ' -f3)" \
       "| $(field 'singular facets') | $(tail -1 "$work/time") s |"
done
