#!/usr/bin/env bash
# Writes the gmsh models on which the hex-dominant filling is measured (a box,
# a cylinder, a plate with a hole, a slab two elements thick, two blocks
# sharing a face, a box crossed by a well, and the cylinder of about 170 000
# tetrahedra of the timing) into the folder given (default
# build/hex-dominant-models), and prints each file with the mean edge of its
# tetrahedra, the size to mesh it at. Needs gmsh and python3-gmsh.
set -euo pipefail
folder=${1:-build/hex-dominant-models}
mkdir -p "$folder"
model() {
  local name=$1 body=$2
  printf 'SetFactory("OpenCASCADE");\n%s\n' "$body" > "$folder/$name.geo"
  gmsh -3 "$folder/$name.geo" -format msh41 -nt 1 -o "$folder/$name.msh" >/dev/null
  /usr/bin/python3 - "$folder/$name.msh" <<'PY'
import sys, gmsh, numpy as np
gmsh.initialize(); gmsh.option.setNumber("General.Verbosity", 0); gmsh.open(sys.argv[1])
tags, coords, _ = gmsh.model.mesh.getNodes()
points = dict(zip(tags, coords.reshape(-1, 3)))
types, _, nodes = gmsh.model.mesh.getElements(3)
tets = np.array(nodes[list(types).index(4)]).reshape(-1, 4)
pairs = {tuple(sorted((t[i], t[j]))) for t in tets for i in range(4) for j in range(i + 1, 4)}
mean = np.mean([np.linalg.norm(points[a] - points[b]) for a, b in pairs])
print(f"{sys.argv[1]} {len(tets)} {mean:.4f}")
gmsh.finalize()
PY
}
model box 'Box(1) = {0, 0, 0, 1, 0.75, 0.5};
Mesh.MeshSizeMax = 0.1;'
model cylinder 'Cylinder(1) = {0, 0, 0, 0, 0, 2, 0.5};
Mesh.MeshSizeMax = 0.09;'
model plate_hole 'Box(1) = {0, 0, 0, 2, 1, 0.2};
Cylinder(2) = {1, 0.5, -0.1, 0, 0, 0.4, 0.25};
BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }
Mesh.MeshSizeMax = 0.07;'
model thin_slab 'Box(1) = {0, 0, 0, 1, 1, 0.1};
Mesh.MeshSizeMax = 0.05;'
model two_blocks 'Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {1, 0, 0, 1, 1, 1};
BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }
Mesh.MeshSizeMax = 0.12;'
model box_well 'Box(1) = {0, 0, 0, 1, 1, 1};
Point(100) = {0.5, 0.5, 0.2};
Point(101) = {0.5, 0.5, 0.8};
Line(100) = {100, 101};
Curve{100} In Volume{1};
Mesh.MeshSizeMax = 0.1;'
model cylinder_170k 'Cylinder(1) = {0, 0, 0, 0, 0, 2, 0.5};
Mesh.MeshSizeMax = 0.06;'
