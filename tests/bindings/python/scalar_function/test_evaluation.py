"""The computed function at points from Python: numpy in, numpy out."""

import numpy as np
import pytest

import corvane
import quarn_numerics_py_scalar_function as sf


def solved_grid(d):
    """A function fitted to curved data, so that gradients vary in space."""
    grid = getattr(sf, f"ComputationGrid{d}D")(
        getattr(corvane, f"Point{d}D")([0.0] * d), [8] * d, [0.25] * d)
    data = getattr(sf, f"DataConstraintsManager{d}D")()
    positions = np.random.default_rng(3).random((40, d)) * 2.0
    for position in positions:
        value = float(np.sin(position[0]) + position[-1] ** 2)
        data.add_data_point(getattr(corvane, f"Point{d}D")(position.tolist()), value, 1.0)
    solver = getattr(sf, f"FDMCurvatureMinimization{d}D")(grid, data)
    solver.compute_scalar_function("f")
    return grid


@pytest.mark.parametrize("d", [2, 3])
def test_values_at_nodes_and_finite_difference_gradients(d):
    grid = solved_grid(d)
    nodes = np.array([grid.grid_point(grid.vertex_indices(vertex)).values()
                      for vertex in range(grid.nb_grid_vertices())])
    nodes = np.minimum(nodes, 2.0 - 1e-12)
    values, gradients = sf.evaluate(grid, nodes)
    stored = grid.grid_vertex_attribute_manager().find_attribute_double("f").values()
    np.testing.assert_allclose(values, stored, rtol=0, atol=1e-9)
    assert gradients.shape == (len(nodes), d)

    # Inside cells (away from their faces) the gradient is the derivative of
    # the values.
    cells = np.random.default_rng(5).integers(0, 8, (30, d))
    inside = (cells + np.random.default_rng(6).uniform(0.1, 0.9, (30, d))) * 0.25
    values, gradients = sf.evaluate(grid, inside)
    step = 1e-6
    for axis in range(d):
        shift = np.zeros(d)
        shift[axis] = step
        ahead, _ = sf.evaluate(grid, inside + shift)
        behind, _ = sf.evaluate(grid, inside - shift)
        np.testing.assert_allclose(gradients[:, axis], (ahead - behind) / (2 * step),
                                   rtol=0, atol=1e-6)


def test_points_outside_are_nan_and_shapes_are_checked():
    grid = solved_grid(2)
    values, gradients = sf.evaluate(grid, [[0.5, 0.5], [-1.0, 0.5]])
    assert np.isfinite(values[0]) and np.isnan(values[1])
    assert np.isnan(gradients[1]).all()
    with pytest.raises(ValueError, match=r"shape \(n, 2\)"):
        sf.evaluate(grid, np.zeros((4, 3)))
