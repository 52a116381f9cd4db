#!/usr/bin/env bash
# Writes the gmsh models on which the share of the volume in hexahedra is
# measured (curved and thin models beside boxes), into the folder given
# (default build/hex-share-models), and prints for each the mean edge of its
# tetrahedra, the size at which quarn-hexmesh is run on it. Needs the gmsh
# program and Debian's python3-gmsh.
set -euo pipefail
folder=${1:-build/hex-share-models}
mkdir -p "$folder"

write_geo() { # name, then the body of the .geo file on stdin
  cat > "$folder/$1.geo"
}

write_geo cylinder_coarse <<'GEO'
// Cylinder of radius 0.5 and height 2.
SetFactory("OpenCASCADE");
Cylinder(1) = {0, 0, 0, 0, 0, 2, 0.5};
Mesh.MeshSizeMax = 0.05;
GEO
write_geo cylinder_fine <<'GEO'
// The same cylinder, about 170 000 tetrahedra.
SetFactory("OpenCASCADE");
Cylinder(1) = {0, 0, 0, 0, 0, 2, 0.5};
Mesh.MeshSizeMax = 0.035;
GEO
write_geo plate_hole <<'GEO'
// A plate 2 x 1 x 0.2 with a round hole of radius 0.25 through its middle.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 2, 1, 0.2};
Cylinder(2) = {1, 0.5, -0.1, 0, 0, 0.4, 0.25};
BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }
Mesh.MeshSizeMax = 0.05;
GEO
write_geo thin_slab <<'GEO'
// A slab 1 x 1 x 0.12, two cells thick at the tetrahedra's size.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 0.12};
Mesh.MeshSizeMax = 0.05;
GEO
cp "$(dirname "$0")/../tests/data/msh/hex/two_blocks.geo" "$folder/two_blocks.geo"
cp "$(dirname "$0")/../tests/data/msh/hex/box_well.geo" "$folder/box_well.geo"

for geo in "$folder"/*.geo; do
  msh=${geo%.geo}.msh
  gmsh -3 "$geo" -format msh41 -nt 1 -o "$msh" >/dev/null
  /usr/bin/python3 - "$msh" <<'PY'
import sys, gmsh, numpy as np
gmsh.initialize(); gmsh.option.setNumber("General.Verbosity", 0)
gmsh.open(sys.argv[1])
tags, coords, _ = gmsh.model.mesh.getNodes()
points = np.zeros((int(tags.max()) + 1, 3)); points[tags.astype(int)] = coords.reshape(-1, 3)
_, nodes = gmsh.model.mesh.getElementsByType(4)
tets = nodes.astype(int).reshape(-1, 4)
edges = np.sort(np.concatenate([tets[:, [i, j]] for i in range(4) for j in range(i + 1, 4)]), axis=1)
edges = np.unique(edges, axis=0)
mean = np.linalg.norm(points[edges[:, 0]] - points[edges[:, 1]], axis=1).mean()
print(f"{sys.argv[1]} {len(tets)} tetrahedra, mean edge {mean:.4f}")
gmsh.finalize()
PY
done
