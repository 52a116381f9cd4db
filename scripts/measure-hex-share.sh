#!/usr/bin/env bash
# Runs quarn-hexmesh on the models of make-hex-share-models.sh, each at the
# mean edge of its tetrahedra, and prints one table row per model: share of
# the volume in hexahedra, scaled Jacobian, singular facets and wall time.
#   scripts/measure-hex-share.sh [BIN_DIR [MODEL_DIR]]
set -euo pipefail
bin=$(realpath "${1:-build/release/bin}")
models=$(realpath "${2:-build/hex-share-models}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "| model | tetrahedra | size | hexahedra | volume | min SJ | mean SJ | singular facets | time |"
echo "|---|---|---|---|---|---|---|---|---|"
for name in cylinder_coarse cylinder_fine plate_hole thin_slab two_blocks box_well; do
  msh=$models/$name.msh
  size=$(/usr/bin/python3 - "$msh" <<'PY'
import sys, gmsh, numpy as np
gmsh.initialize(); gmsh.option.setNumber("General.Verbosity", 0)
gmsh.open(sys.argv[1])
tags, coords, _ = gmsh.model.mesh.getNodes()
points = np.zeros((int(tags.max()) + 1, 3)); points[tags.astype(int)] = coords.reshape(-1, 3)
_, nodes = gmsh.model.mesh.getElementsByType(4)
tets = nodes.astype(int).reshape(-1, 4)
edges = np.unique(np.sort(np.concatenate([tets[:, [i, j]] for i in range(4) for j in range(i + 1, 4)]), axis=1), axis=0)
print(f"{np.linalg.norm(points[edges[:, 0]] - points[edges[:, 1]], axis=1).mean():.4f}")
gmsh.finalize()
PY
)
  out=$( cd "$work" && /usr/bin/time -f "%e" "$bin/quarn-hexmesh" -q "$msh" --size "$size" -o "$work/out" 2>"$work/time" )
  field() { echo "$out" | sed -n "s/^$1: *//p"; }
  echo "| $name | $(field input | sed 's/.*(\([0-9]*\) tetrahedra)/\1/') | $size | $(field hexahedra | cut -d' ' -f1)" \
       "| $(field 'volume covered') | $(field 'scaled Jacobian' | cut -d' ' -f1) | $(field 'scaled Jacobian' | cut -d' ' -f3)" \
       "| $(field 'singular facets') | $(tail -1 "$work/time") s |"
done
