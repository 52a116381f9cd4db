#!/usr/bin/env python3
"""Computes a smooth 2D scalar function from a few value points and reads it
back as a numpy array; saves a contour plot when matplotlib is installed.

Run from the build tree with PYTHONPATH=build/release/python, or from an
installed tree with PYTHONPATH=<prefix>/lib/python3/dist-packages.
"""

import argparse
import math

import numpy as np

import corvane
import quarn_numerics_py_scalar_function as sf


def value_points(count):
    """Points on a circle of radius 3 around (5, 5) with value 0, and its
    centre with value -3: a signed distance to the circle, sampled."""
    points = [((5.0, 5.0), -3.0)]
    for k in range(count):
        angle = 2.0 * math.pi * k / count
        points.append(((5.0 + 3.0 * math.cos(angle), 5.0 + 3.0 * math.sin(angle)), 0.0))
    return points


def compute(cells):
    sf.NumericsScalarFunctionLibrary.initialize()
    grid = sf.ComputationGrid2D(corvane.Point2D([0.0, 0.0]), [cells, cells],
                                [10.0 / cells, 10.0 / cells])
    data = sf.DataConstraintsManager2D()
    for position, value in value_points(16):
        data.add_data_point(corvane.Point2D(list(position)), value, 1.0)

    # The solver refers to the grid and the data: both must outlive it.
    solver = sf.FDMCurvatureMinimization2D(grid, data)
    solver.compute_scalar_function("implicit")

    values = grid.grid_vertex_attribute_manager().find_attribute_double("implicit").values()
    # Flat vertex indices run fastest along x, so rows are lines of constant y.
    nx, ny = (grid.nb_vertices_in_direction(axis) for axis in range(2))
    field = values.reshape(ny, nx)
    xs = np.array([grid.grid_point([i, 0]).value(0) for i in range(nx)])
    ys = np.array([grid.grid_point([0, j]).value(1) for j in range(ny)])
    return xs, ys, field, data


def save_plot(xs, ys, field, data, path):
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no plot written")
        return
    figure, axes = plt.subplots(figsize=(6, 5))
    filled = axes.contourf(xs, ys, field, levels=20, cmap="viridis")
    axes.contour(xs, ys, field, levels=[0.0], colors="white", linewidths=2)
    points = data.data_points().points()
    axes.scatter(points[:, 0], points[:, 1], c="red", s=12, label="value points")
    axes.set_aspect("equal")
    axes.set_title("Scalar function; white: iso-value 0")
    axes.legend(loc="upper right")
    figure.colorbar(filled, ax=axes)
    figure.savefig(path, dpi=100)
    print(f"contour plot written to {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cells", type=int, default=40, help="cells along each axis")
    parser.add_argument("--output", default="scalar_function_2d.png", help="PNG file")
    arguments = parser.parse_args()

    xs, ys, field, data = compute(arguments.cells)
    centre = field[field.shape[0] // 2, field.shape[1] // 2]
    print(f"{field.shape[1]} x {field.shape[0]} node values, "
          f"from {field.min():.3f} to {field.max():.3f}; at the centre {centre:.3f}")
    save_plot(xs, ys, field, data, arguments.output)


if __name__ == "__main__":
    main()
