#!/usr/bin/env bash
# Writes gmsh cylinders (radius 0.5, height 2) of about 60 000 and 200 000
# tetrahedra for the frame-field and hexahedral-meshing benchmarks, into the
# folder given (default build/benchmark-models). Needs the gmsh program.
set -euo pipefail
folder=${1:-build/benchmark-models}
mkdir -p "$folder"
for size in 0.05 0.033; do
  geo="$folder/cylinder_$size.geo"
  cat > "$geo" <<GEO
SetFactory("OpenCASCADE");
Cylinder(1) = {0, 0, 0, 0, 0, 2, 0.5};
Mesh.MeshSizeMax = $size;
GEO
  gmsh -3 "$geo" -format msh41 -nt 1 -o "$folder/cylinder_$size.msh" >/dev/null
  echo "$folder/cylinder_$size.msh"
done
