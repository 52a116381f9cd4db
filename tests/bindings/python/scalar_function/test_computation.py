"""Computation grids and the curvature-minimisation solver from Python, read
back through the platform module's attribute access."""

import gc

import numpy as np
import pytest

import corvane
import quarn_numerics_py_scalar_function as sf


def test_computation_grid_from_origin_counts_and_lengths():
    grid = sf.ComputationGrid2D(corvane.Point2D([1.0, 2.0]), [10, 20], [1.0, 0.5])
    assert isinstance(grid, corvane.LightRegularGrid2D)
    assert [grid.nb_cells_in_direction(axis) for axis in range(2)] == [10, 20]
    assert grid.nb_grid_vertices() == 11 * 21
    assert grid.grid_point([10, 20]).values() == [11.0, 12.0]
    assert grid.grid_vertex_attribute_manager().nb_elements() == 11 * 21


@pytest.mark.parametrize(
    "cells, lengths",
    [
        ([10, 20, 30], [1.0, 0.5]),
        ([-10, 20], [1.0, 0.5]),
        ([10, 20], [1.0]),
        ([10.5, 20], [1.0, 0.5]),
        ([10, 20], None),
    ],
)
def test_computation_grid_rejects_malformed_arguments(cells, lengths):
    with pytest.raises(TypeError):
        sf.ComputationGrid2D(corvane.Point2D(), cells, lengths)


def test_solver_without_value_points_raises_the_library_message():
    grid = sf.ComputationGrid2D(corvane.Point2D(), [4, 4], [1.0, 1.0])
    data = sf.DataConstraintsManager2D()
    data.add_gradient_data(corvane.Point2D([1.0, 1.0]), corvane.Vector2D([1.0, 0.0]), 1.0)
    with pytest.raises(RuntimeError) as error:
        sf.FDMCurvatureMinimization2D(grid, data)
    assert str(error.value) == ("[regularization_weight] Should have at least one data "
                                "point to be able to compute regularization weight.")


def test_solver_without_enough_equations_raises_the_library_message():
    grid = sf.ComputationGrid2D(corvane.Point2D(), [2, 1], [1.0, 1.0])
    data = sf.DataConstraintsManager2D()
    data.add_data_point(corvane.Point2D([0.5, 0.5]), 1.0, 1.0)
    with pytest.raises(RuntimeError) as error:
        sf.FDMCurvatureMinimization2D(grid, data)
    assert str(error.value) == (
        "[FDMCurvatureMinimization::Initialization] There are not enough data and "
        "computation points, the scalar function computation cannot be achieved "
        "( There are 0 equations from computation nodes, and 6 node on which a value "
        "is computed).")


def test_solver_takes_grid_and_data_of_its_own_dimension():
    grid2 = sf.ComputationGrid2D(corvane.Point2D(), [4, 4], [1.0, 1.0])
    grid3 = sf.ComputationGrid3D(corvane.Point3D(), [2, 2, 2], [1.0, 1.0, 1.0])
    data2 = sf.DataConstraintsManager2D()
    data2.add_data_point(corvane.Point2D([1.0, 1.0]), 1.0, 1.0)
    for args in [(grid3, data2), (grid2, sf.DataPointsManager2D()),
                 (corvane.LightRegularGrid2D(corvane.Point2D(), [4, 4], [1.0, 1.0]), data2),
                 (None, data2), (grid2,)]:
        with pytest.raises(TypeError):
            sf.FDMCurvatureMinimization2D(*args)


def affine(coefficients, offset, positions):
    return np.asarray(positions) @ np.asarray(coefficients) + offset


def grid_positions(grid, d):
    return np.array([grid.grid_point(grid.vertex_indices(vertex)).values()
                     for vertex in range(grid.nb_grid_vertices())]).reshape(-1, d)


# (dimension, cells, lengths, coefficients, offset, number of value points)
AFFINE_CASES = [
    (2, [12, 8], [0.5, 1.0], [2.0, -3.0], 1.0, 30),
    (3, [5, 4, 6], [1.0, 0.5, 0.25], [0.5, 1.5, -2.0], -4.0, 40),
]


@pytest.mark.parametrize("d, cells, lengths, coefficients, offset, count", AFFINE_CASES)
def test_affine_function_is_reproduced_at_every_grid_vertex(d, cells, lengths, coefficients,
                                                            offset, count):
    origin = getattr(corvane, f"Point{d}D")([-1.0] * d)
    grid = getattr(sf, f"ComputationGrid{d}D")(origin, cells, lengths)
    data = getattr(sf, f"DataConstraintsManager{d}D")()
    extent = np.array(cells) * np.array(lengths)
    positions = -1.0 + np.random.default_rng(7).random((count, d)) * extent
    for position, value in zip(positions, affine(coefficients, offset, positions)):
        index = data.add_data_point(getattr(corvane, f"Point{d}D")(position.tolist()),
                                    float(value), 1.0)
        assert index == data.nb_data_points() - 1
    solver = getattr(sf, f"FDMCurvatureMinimization{d}D")(grid, data)
    solver.compute_scalar_function("affine")

    attributes = grid.grid_vertex_attribute_manager()
    assert "affine" in attributes.attribute_names()
    computed = attributes.find_attribute_double("affine")
    values = computed.values()
    assert values.shape == (grid.nb_grid_vertices(),)
    expected = affine(coefficients, offset, grid_positions(grid, d))
    np.testing.assert_allclose(values, expected, rtol=0, atol=1e-7)
    last = grid.nb_grid_vertices() - 1
    assert computed.value(last) == values[last]
    with pytest.raises(IndexError):
        computed.value(last + 1)


def small_problem():
    grid = sf.ComputationGrid2D(corvane.Point2D(), [6, 6], [1.0, 1.0])
    data = sf.DataConstraintsManager2D()
    for x, y, value in [(1.0, 1.0, 0.0), (5.0, 1.5, 1.0), (3.0, 5.0, -1.0), (2.5, 2.5, 2.0)]:
        data.add_data_point(corvane.Point2D([x, y]), value, 1.0)
    return grid, data


def test_preconditioning_from_a_computed_attribute_gives_the_same_function():
    grid, data = small_problem()
    sf.FDMCurvatureMinimization2D(grid, data).compute_scalar_function("first")
    solver = sf.FDMCurvatureMinimization2D(grid, data)
    solver.use_scalar_function_preconditioning("first")
    solver.compute_scalar_function("second")
    attributes = grid.grid_vertex_attribute_manager()
    first = attributes.find_attribute_double("first").values()
    second = attributes.find_attribute_double("second").values()
    assert np.all(np.isfinite(first))
    assert np.ptp(first) > 1.0  # a real, non-constant function
    np.testing.assert_allclose(second, first, rtol=0, atol=1e-8)


def test_preconditioning_from_a_missing_attribute_is_a_runtime_error():
    grid, data = small_problem()
    solver = sf.FDMCurvatureMinimization2D(grid, data)
    with pytest.raises(RuntimeError, match="no_such_values"):
        solver.use_scalar_function_preconditioning("no_such_values")


def test_attribute_reader_outlives_grid_and_solver():
    grid, data = small_problem()
    solver = sf.FDMCurvatureMinimization2D(grid, data)
    solver.compute_scalar_function("kept")
    reader = grid.grid_vertex_attribute_manager().find_attribute_double("kept")
    expected = reader.values()
    del solver, grid, data
    gc.collect()
    np.testing.assert_array_equal(reader.values(), expected)
    assert len(reader) == 49


def test_solver_and_point_sets_keep_what_they_refer_to_alive():
    grid, data = small_problem()
    solver = sf.FDMCurvatureMinimization2D(grid, data)
    points = data.data_points()
    del grid, data
    gc.collect()
    # Both the solver and the point set still read live objects.
    assert points.nb_vertices() == 4
    solver.compute_scalar_function("after_drop")


@pytest.mark.parametrize("d", [2, 3])
def test_orientation_data_and_one_value_point_give_an_affine_function(d):
    point = getattr(corvane, f"Point{d}D")
    vector = getattr(corvane, f"Vector{d}D")
    gradient = [2.0, -1.0, 0.5][:d]
    grid = getattr(sf, f"ComputationGrid{d}D")(point([0.0] * d), [6] * d, [0.5] * d)
    data = getattr(sf, f"DataConstraintsManager{d}D")()
    data.add_data_point(point([1.2] * d), 0.0, 1.0)
    for position in np.random.default_rng(2).random((20, d)) * 3.0:
        data.add_gradient_data(point(position.tolist()), vector(gradient), 1.0)
    solver = getattr(sf, f"FDMCurvatureMinimization{d}D")(grid, data)
    solver.set_orientation_data_used(True)
    solver.set_smoothing_factor(0.5)
    solver.compute_scalar_function("oriented")
    values = grid.grid_vertex_attribute_manager().find_attribute_double("oriented").values()
    expected = affine(gradient, -1.2 * sum(gradient), grid_positions(grid, d))
    np.testing.assert_allclose(values, expected, rtol=0, atol=1e-6)


def test_smoothing_factor_must_be_positive():
    grid, data = small_problem()
    solver = sf.FDMCurvatureMinimization2D(grid, data)
    with pytest.raises(RuntimeError, match=r"set_smoothing_factor\] The smoothing factor must "
                                           r"be positive and finite, got -1"):
        solver.set_smoothing_factor(-1.0)


def test_automatic_smoothing_factor_and_unit_free_weighting():
    grid = sf.ComputationGrid2D(corvane.Point2D(), [32, 32], [1.0 / 32, 1.0 / 32])
    data = sf.DataConstraintsManager2D()
    for x, y in np.random.default_rng(9).random((60, 2)):
        data.add_data_point(corvane.Point2D([x, y]), float(np.sin(3 * x) + y), 1.0)
    solver = sf.FDMCurvatureMinimization2D(grid, data)
    solver.set_curvature_weighting(sf.CurvatureWeighting.unit_free)
    solver.set_automatic_smoothing_factor()
    assert solver.smoothing_factor() == 1.0
    solver.compute_scalar_function("f")
    chosen = solver.smoothing_factor()
    assert 0.0 < chosen < 1e3 and chosen != 1.0
    solver.set_smoothing_factor(0.5)
    assert solver.smoothing_factor() == 0.5
