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
  read -r size tetrahedra < <(/usr/bin/python3 "$(dirname "$0")/mean-edge.py" "$msh")
  echo "$msh $tetrahedra tetrahedra, mean edge $size"
done
