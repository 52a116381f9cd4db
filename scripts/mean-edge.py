"""Prints the mean edge length of the tetrahedra of a gmsh model: the size at
which the hexahedral share of a model is measured.

    /usr/bin/python3 scripts/mean-edge.py model.msh
"""
import sys

import gmsh
import numpy as np

gmsh.initialize()
gmsh.option.setNumber("General.Verbosity", 0)
gmsh.open(sys.argv[1])
tags, coords, _ = gmsh.model.mesh.getNodes()
points = np.zeros((int(tags.max()) + 1, 3))
points[tags.astype(int)] = coords.reshape(-1, 3)
_, nodes = gmsh.model.mesh.getElementsByType(4)
tetrahedra = nodes.astype(int).reshape(-1, 4)
edges = np.concatenate(
    [tetrahedra[:, [i, j]] for i in range(4) for j in range(i + 1, 4)])
edges = np.unique(np.sort(edges, axis=1), axis=0)
lengths = np.linalg.norm(points[edges[:, 0]] - points[edges[:, 1]], axis=1)
print(f"{lengths.mean():.4f} {len(tetrahedra)}")
gmsh.finalize()
