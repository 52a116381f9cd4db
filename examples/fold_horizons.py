#!/usr/bin/env python3
"""Models a folded pair of horizons in a 2D section from a handful of contacts
and dips, and extracts the horizons as lines; saves a plot when matplotlib is
installed.

The section spans x in [0, 10] and z in [0, 4]; the layers follow
f(x, z) = z - 0.6 sin(pi x / 5), horizon A at f = 1 and horizon B at f = 2.5.
Contacts give f on a few points of each horizon; dips give the direction of
the gradient (a unit normal to the layers) at a few places. The script solves
with the contacts alone and with the dips too (a tenth of the default
smoothing both times, which suits exact, sparse data), and prints how far each
recovered horizon lies from the true one: the dips halve the error.

Run from the build tree with PYTHONPATH=build/release/python, or from an
installed tree with PYTHONPATH=<prefix>/lib/python3/dist-packages.
"""

import argparse
import math

import numpy as np

import corvane
import quarn_numerics_py_scalar_function as sf

HORIZONS = {"A": 1.0, "B": 2.5}
AMPLITUDE = 0.6


def horizon_depth(x, value):
    return value + AMPLITUDE * math.sin(math.pi * x / 5.0)


def layer_normal(x):
    """Unit normal to the layers at abscissa x, pointing up the sequence:
    what a measured dip gives (its magnitude is not measured)."""
    gx = -AMPLITUDE * math.pi / 5.0 * math.cos(math.pi * x / 5.0)
    length = math.hypot(gx, 1.0)
    return gx / length, 1.0 / length


def contacts():
    return [((x, horizon_depth(x, HORIZONS["A"])), HORIZONS["A"]) for x in (0.5, 3.0, 6.5, 9.0)] + [
        ((x, horizon_depth(x, HORIZONS["B"])), HORIZONS["B"]) for x in (1.5, 8.0)
    ]


def dips():
    return [((x, 1.8 + AMPLITUDE * math.sin(math.pi * x / 5.0)), layer_normal(x)) for x in (0.3, 1.5, 3.0, 4.5, 6.0, 7.5, 9.0, 9.7)]


def solve(with_dips, cells):
    grid = sf.ComputationGrid2D(corvane.Point2D([0.0, 0.0]), [cells, cells * 2 // 5], [10.0 / cells, 10.0 / cells])
    data = sf.DataConstraintsManager2D()
    for position, value in contacts():
        data.add_data_point(corvane.Point2D(list(position)), value, 1.0)
    if with_dips:
        for position, normal in dips():
            data.add_gradient_data(corvane.Point2D(list(position)), corvane.Vector2D(list(normal)), 1.0)
    # The solver refers to the grid and the data: both must outlive it.
    solver = sf.FDMCurvatureMinimization2D(grid, data)
    solver.set_orientation_data_used(with_dips)
    # Exact, sparse data: a tenth of the default smoothing follows it closer.
    solver.set_smoothing_factor(0.1)
    solver.compute_scalar_function("implicit")
    return grid


def horizon_lines(grid):
    """Each horizon as (points, edges) arrays, with its RMS depth error."""
    lines = sf.extract_isolines(grid, list(HORIZONS.values()))
    result = {}
    for (name, value), line in zip(HORIZONS.items(), lines):
        points = line.points()
        true_depths = np.array([horizon_depth(x, value) for x in points[:, 0]])
        error = math.sqrt(float(np.mean((points[:, 1] - true_depths) ** 2))) if len(points) else math.inf
        result[name] = (points, line.edges(), error)
    return result


def save_plot(results, path):
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no plot written")
        return
    figure, axes = plt.subplots(figsize=(9, 4))
    xs = np.linspace(0.0, 10.0, 200)
    for value in HORIZONS.values():
        axes.plot(xs, [horizon_depth(x, value) for x in xs], color="0.7", linewidth=4)
    for label, style in (("contacts only", "--"), ("contacts and dips", "-")):
        for name, (points, edges, _) in results[label].items():
            for a, b in edges:
                axes.plot(points[[a, b], 0], points[[a, b], 1], style, color="tab:blue" if name == "A" else "tab:red")
    for (x, z), _ in contacts():
        axes.plot(x, z, "ko")
    for (x, z), (nx, nz) in dips():
        axes.arrow(x, z, 0.4 * nx, 0.4 * nz, head_width=0.08, color="k")
    axes.set_aspect("equal")
    axes.set_title("Horizons: true (grey), contacts only (dashed), with dips (solid)")
    figure.savefig(path, dpi=120, bbox_inches="tight")
    print(f"plot written to {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cells", type=int, default=200, help="cells along x (default 200)")
    parser.add_argument("--output", default="fold_horizons.png", help="plot file (default fold_horizons.png)")
    arguments = parser.parse_args()
    sf.NumericsScalarFunctionLibrary.initialize()
    results = {}
    for label, with_dips in (("contacts only", False), ("contacts and dips", True)):
        results[label] = horizon_lines(solve(with_dips, arguments.cells))
        errors = ", ".join(f"{name} {error:.3f}" for name, (_, _, error) in results[label].items())
        print(f"{label}: RMS depth error of the horizons {errors}")
    save_plot(results, arguments.output)


if __name__ == "__main__":
    main()
