#!/usr/bin/env python3
"""Flattens a spherical cap built with numpy by least squares conformal maps
and reads the flat surface back; saves a picture when matplotlib is installed.

Run from the build tree with PYTHONPATH=build/release/python, or from an
installed tree with PYTHONPATH=<prefix>/lib/python3/dist-packages.
"""

import argparse

import numpy as np

# The surface module takes and returns corvane's surface classes but does not
# import corvane itself.
import corvane
import quarn_numerics_py_surface as surface_module


def spherical_cap(rings, sectors, opening):
    """A cap of the unit sphere around the north pole, up to the polar angle
    `opening`, meshed in rings of triangles around the pole."""
    polar = np.linspace(0.0, opening, rings + 1)[1:]
    azimuth = np.linspace(0.0, 2.0 * np.pi, sectors, endpoint=False)
    theta, phi = np.meshgrid(polar, azimuth, indexing="ij")
    ring_points = np.stack([np.sin(theta) * np.cos(phi),
                            np.sin(theta) * np.sin(phi),
                            np.cos(theta)], axis=-1).reshape(-1, 3)
    points = np.vstack([[0.0, 0.0, 1.0], ring_points])

    def vertex(ring, sector):  # ring 0 is the first ring around the pole
        return 1 + ring * sectors + sector % sectors

    sector = np.arange(sectors)
    fan = np.stack([np.zeros(sectors, dtype=int), vertex(0, sector),
                    vertex(0, sector + 1)], axis=-1)
    strips = []
    for ring in range(rings - 1):
        a, b = vertex(ring, sector), vertex(ring, sector + 1)
        c, d = vertex(ring + 1, sector), vertex(ring + 1, sector + 1)
        strips += [np.stack([a, c, d], axis=-1), np.stack([a, d, b], axis=-1)]
    triangles = np.vstack([fan] + strips)
    return corvane.TriangulatedSurface3D(points, triangles)


def angle_distortion(cap, flat):
    """Largest difference, in degrees, between a triangle corner angle on the
    cap and on the flat surface."""
    def corner_angles(points, triangles):
        corners = points[triangles]
        angles = []
        for k in range(3):
            u = corners[:, (k + 1) % 3] - corners[:, k]
            v = corners[:, (k + 2) % 3] - corners[:, k]
            cosine = np.sum(u * v, axis=1) / (np.linalg.norm(u, axis=1) * np.linalg.norm(v, axis=1))
            angles.append(np.degrees(np.arccos(np.clip(cosine, -1.0, 1.0))))
        return np.stack(angles, axis=-1)

    return np.abs(corner_angles(cap.points(), cap.triangles())
                  - corner_angles(flat.points(), flat.triangles())).max()


def save_picture(cap, flat, path):
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no picture written")
        return
    figure = plt.figure(figsize=(10, 5))
    axes_3d = figure.add_subplot(1, 2, 1, projection="3d")
    points = cap.points()
    axes_3d.plot_trisurf(points[:, 0], points[:, 1], points[:, 2],
                         triangles=cap.triangles(), color="lightsteelblue",
                         edgecolor="gray", linewidth=0.3)
    axes_3d.set_title("Spherical cap")
    axes_2d = figure.add_subplot(1, 2, 2)
    uv = flat.points()
    axes_2d.triplot(uv[:, 0], uv[:, 1], flat.triangles(), color="gray", linewidth=0.5)
    axes_2d.set_aspect("equal")
    axes_2d.set_title("Flattened (LSCM)")
    figure.savefig(path, dpi=100)
    print(f"picture written to {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rings", type=int, default=8, help="rings of triangles")
    parser.add_argument("--sectors", type=int, default=24, help="triangles per ring")
    parser.add_argument("--opening", type=float, default=60.0,
                        help="polar angle of the cap's rim, in degrees")
    parser.add_argument("--output", default="flatten_surface.png", help="PNG file")
    arguments = parser.parse_args()

    surface_module.NumericsSurfaceLibrary.initialize()
    cap = spherical_cap(arguments.rings, arguments.sectors, np.radians(arguments.opening))
    surface_module.compute_LSCM_parameterization(cap, "uv")
    # The flat surface is a new object of its own: it stays valid without
    # the cap.
    flat = surface_module.convert_surface3d_into_2d(cap, "uv")
    print(f"{flat.nb_vertices()} vertices and {flat.nb_polygons()} triangles flattened; "
          f"largest corner angle change {angle_distortion(cap, flat):.2f} degrees")
    save_picture(cap, flat, arguments.output)


if __name__ == "__main__":
    main()
