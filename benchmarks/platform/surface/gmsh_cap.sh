#!/usr/bin/env bash
# Meshes the spherical cap of gmsh_cap.geo with gmsh into OUTPUT (default
# build/gmsh_cap.msh), about a million triangles unless a size is given:
#   benchmarks/platform/surface/gmsh_cap.sh [OUTPUT [SIZE]]
#   build/release/bin/lscm_benchmark --msh=build/gmsh_cap.msh
set -euo pipefail
output=${1:-build/gmsh_cap.msh}
size=${2:-0.0026}
mkdir -p "$(dirname "$output")"
gmsh -2 "$(dirname "$0")/gmsh_cap.geo" -clmax "$size" -format msh41 -bin -nt 2 \
  -o "$output" >/dev/null
echo "$output"
