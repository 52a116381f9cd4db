#!/usr/bin/env bash
# Regenerates the .msh models of this folder from their .geo scripts.
# Needs the gmsh program (Debian package gmsh); the tests only read the
# committed .msh files.
set -euo pipefail
cd "$(dirname "$0")"
mesh() { gmsh -3 "$1.geo" -format msh41 -nt 1 "${@:3}" -o "$2.msh" >/dev/null; }
mesh box box
mesh box box_binary -bin
mesh cylinder cylinder
mesh two_blocks two_blocks
mesh box_embedded box_embedded
mesh graded_box graded_box
# Finer models for hexahedral meshing, in hex/.
for model in box two_blocks box_well cylinder; do
  mesh "hex/$model" "hex/$model"
done
# A damaged box: a node thrown 1 220 away (the seed and kinds pick it).
/usr/bin/python3 ../../apps/quarn_hexmesh/damage_model.py 54 box.msh box_damaged.msh moved coincident flat far >/dev/null
