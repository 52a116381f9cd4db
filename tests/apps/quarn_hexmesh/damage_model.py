"""Damages a gmsh MSH 4.1 (ASCII) model by moving some of its nodes.

    damage_model.py SEED INPUT.msh OUTPUT.msh [KIND...]

The file stays valid MSH; only node coordinates change. The seed picks one
to three damages among the KINDs (all of them by default): "moved", nodes
moved at random within the model (inverted tetrahedra); "coincident", a node
moved onto another one; "neighbour", a node moved onto another node of one
of its tetrahedra (coincident points in a tetrahedron); "flat", a node moved
onto the plane of the opposite facet of one of its tetrahedra; "far", a node
thrown far away; "nudged", nodes moved by a harmless 0.1 % of the model's
size. Prints what it did.
"""
import random
import sys


def read_sections(lines):
    """Indices of the coordinate lines by node tag, and the tetrahedra."""
    coordinates = {}
    tetrahedra = []
    i = 0
    while i < len(lines):
        if lines[i] == "$Nodes":
            blocks = int(lines[i + 1].split()[0])
            i += 2
            for _ in range(blocks):
                count = int(lines[i].split()[3])
                tags = [int(lines[i + 1 + k]) for k in range(count)]
                for k, tag in enumerate(tags):
                    coordinates[tag] = i + 1 + count + k
                i += 1 + 2 * count
        elif lines[i] == "$Elements":
            blocks = int(lines[i + 1].split()[0])
            i += 2
            for _ in range(blocks):
                kind, count = int(lines[i].split()[2]), int(lines[i].split()[3])
                if kind == 4:
                    for k in range(count):
                        tetrahedra.append([int(t) for t in lines[i + 1 + k].split()[1:5]])
                i += 1 + count
        else:
            i += 1
    return coordinates, tetrahedra


def main():
    seed, source, target = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    kinds = sys.argv[4:] or ["moved", "coincident", "neighbour", "flat", "far", "nudged"]
    rng = random.Random(seed)
    with open(source, encoding="ascii") as file:
        lines = file.read().split("\n")
    coordinates, tetrahedra = read_sections(lines)
    point = lambda tag: [float(v) for v in lines[coordinates[tag]].split()[:3]]

    def move(tag, xyz):
        lines[coordinates[tag]] = " ".join(repr(v) for v in xyz)

    tags = sorted(coordinates)
    low = [min(point(t)[k] for t in tags) for k in range(3)]
    high = [max(point(t)[k] for t in tags) for k in range(3)]
    done = []
    for _ in range(rng.randint(1, 3)):
        kind = rng.choice(kinds)
        if kind == "moved":
            for _ in range(rng.randint(1, 5)):
                tag = rng.choice(tags)
                move(tag, [rng.uniform(low[k], high[k]) for k in range(3)])
                done.append(f"node {tag} moved")
        elif kind == "coincident":
            tag, other = rng.sample(tags, 2)
            move(tag, point(other))
            done.append(f"node {tag} onto node {other}")
        elif kind == "neighbour":
            tetrahedron = rng.choice(tetrahedra)
            tag, other = rng.sample(tetrahedron, 2)
            move(tag, point(other))
            done.append(f"node {tag} onto its neighbour {other}")
        elif kind == "nudged":
            for _ in range(rng.randint(1, 5)):
                tag = rng.choice(tags)
                move(tag, [x + 1e-3 * (high[k] - low[k]) * rng.uniform(-1, 1)
                           for k, x in enumerate(point(tag))])
                done.append(f"node {tag} nudged")
        elif kind == "flat":
            tetrahedron = rng.choice(tetrahedra)
            apex, a, b, c = rng.sample(tetrahedron, 4)
            pa, pb, pc, pd = point(a), point(b), point(c), point(apex)
            u = [pb[k] - pa[k] for k in range(3)]
            v = [pc[k] - pa[k] for k in range(3)]
            n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
            norm2 = sum(x * x for x in n)
            if norm2 > 0:
                offset = sum((pd[k] - pa[k]) * n[k] for k in range(3)) / norm2
                move(apex, [pd[k] - offset * n[k] for k in range(3)])
                done.append(f"node {apex} flattened onto its opposite facet")
        else:
            tag = rng.choice(tags)
            scale = 10 ** rng.uniform(1, 8)
            move(tag, [x + scale * rng.uniform(-1, 1) for x in point(tag)])
            done.append(f"node {tag} thrown {scale:.3g} away")
    with open(target, "w", encoding="ascii") as file:
        file.write("\n".join(lines))
    print(f"seed {seed}: " + ", ".join(done))


if __name__ == "__main__":
    main()
