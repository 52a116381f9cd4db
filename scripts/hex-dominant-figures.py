#!/usr/bin/python3
# Usage: scripts/hex-dominant-figures.py INPUT.msh OUTPUT.msh LABEL (needs python3-gmsh).
# Figures of a written model against its input: volume, faces used once/twice/more, boundary area,
# faces used once that are no surface element, non-positive corner Jacobians, hex share.
import sys, gmsh, numpy as np, collections
def load(path):
    gmsh.initialize(); gmsh.option.setNumber("General.Verbosity", 0); gmsh.open(path)
    tags, coords, _ = gmsh.model.mesh.getNodes()
    P = np.zeros((int(tags.max()) + 1, 3)); P[tags.astype(int)] = coords.reshape(-1, 3)
    cells = collections.defaultdict(list); surf = set()
    for dim, tag in gmsh.model.getEntities(3):
        for t, _, nodes in zip(*gmsh.model.mesh.getElements(dim, tag)):
            n = {4: 4, 5: 8, 6: 6, 7: 5}[t]
            cells[t].extend(np.array(nodes, dtype=int).reshape(-1, n).tolist())
    for dim, tag in gmsh.model.getEntities(2):
        for t, _, nodes in zip(*gmsh.model.mesh.getElements(dim, tag)):
            n = {2: 3, 3: 4}[t]
            for f in np.array(nodes, dtype=int).reshape(-1, n): surf.add(tuple(sorted(f)))
    gmsh.finalize(); return P, cells, surf
FACES = {4: [(1,2,3),(0,3,2),(0,1,3),(0,2,1)], 5: [(0,3,2,1),(4,5,6,7),(0,1,5,4),(1,2,6,5),(2,3,7,6),(3,0,4,7)],
         6: [(0,2,1),(3,4,5),(0,1,4,3),(1,2,5,4),(2,0,3,5)], 7: [(0,3,2,1),(0,1,4),(1,2,4),(2,3,4),(3,0,4)]}
CORNERS = {4: [(0,1,2,3)], 7: [(0,1,3,4),(1,2,0,4),(2,3,1,4),(3,0,2,4)], 6: [(0,1,2,3),(1,2,0,4),(2,0,1,5),(3,5,4,0),(4,3,5,1),(5,4,3,2)],
           5: [(0,1,3,4),(1,2,0,5),(2,3,1,6),(3,0,2,7),(4,7,5,0),(5,4,6,1),(6,5,7,2),(7,6,4,3)]}
def det(P, o, a, b, c): return np.dot(P[a]-P[o], np.cross(P[b]-P[o], P[c]-P[o]))
def tet_vol(P, a, b, c, d): return det(P, a, b, c, d) / 6
def volume(P, t, v):
    if t == 4: return tet_vol(P, *v)
    if t == 7: return (tet_vol(P, v[0],v[1],v[2],v[4]) + tet_vol(P, v[0],v[2],v[3],v[4]) + tet_vol(P, v[0],v[1],v[3],v[4]) + tet_vol(P, v[1],v[2],v[3],v[4])) / 2
    if t == 6: return tet_vol(P, v[0],v[1],v[2],v[3]) + tet_vol(P, v[1],v[2],v[3],v[4]) + tet_vol(P, v[2],v[3],v[4],v[5])
    s = [(0,1,2,6),(0,2,3,6),(0,3,7,6),(0,7,4,6),(0,4,5,6),(0,5,1,6)]
    return sum(tet_vol(P, *[v[i] for i in q]) for q in s)
def area(P, f):
    a = np.zeros(3)
    for i in range(1, len(f) - 1): a += np.cross(P[f[i]] - P[f[0]], P[f[i+1]] - P[f[0]])
    return np.linalg.norm(a) / 2
def measure(path):
    P, cells, surf = load(path)
    faces = collections.Counter(); farea = {}
    vols = collections.Counter(); counts = collections.Counter(); bad = 0
    for t, cs in cells.items():
        for v in cs:
            counts[t] += 1; vols[t] += volume(P, t, v)
            if any(det(P, *[v[i] for i in c]) <= 0 for c in CORNERS[t]): bad += 1
            for f in FACES[t]:
                k = tuple(sorted(v[i] for i in f)); faces[k] += 1; farea[k] = area(P, [v[i] for i in f])
    once = [k for k, n in faces.items() if n == 1]
    return dict(counts=dict(counts), volume=sum(vols.values()), hexvol=vols[5], bad=bad,
                over=sum(1 for n in faces.values() if n > 2), barea=sum(farea[k] for k in once),
                off=sum(1 for k in once if k not in surf))
i = measure(sys.argv[1]); o = measure(sys.argv[2])
print("%-14s cells %s | volume %+.3f %% | faces >2 uses %d | boundary faces off surfaces %d | boundary area %+.3f %% | non-positive corner cells %d | hex share %.1f %%" % (
    sys.argv[3], o["counts"], 100 * (o["volume"] / i["volume"] - 1), o["over"], o["off"], 100 * (o["barea"] / i["barea"] - 1), o["bad"], 100 * o["hexvol"] / i["volume"]))
