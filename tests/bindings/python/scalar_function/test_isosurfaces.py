"""Iso-surfaces and iso-lines of a solved grid, returned as the platform
module's meshes and read back as numpy arrays."""

from collections import Counter

import numpy as np
import pytest

import corvane
import quarn_numerics_py_scalar_function as sf

RADIUS = 0.6


def solved_distance(d, cells):
    """A grid over [-1, 1]^d whose node values approximate |p| - RADIUS,
    solved from value points on a lattice."""
    point = getattr(corvane, f"Point{d}D")
    grid = getattr(sf, f"ComputationGrid{d}D")(point([-1.0] * d), [cells] * d,
                                                [2.0 / cells] * d)
    data = getattr(sf, f"DataConstraintsManager{d}D")()
    axis = np.linspace(-0.9, 0.9, 7)
    for position in np.stack(np.meshgrid(*[axis] * d), axis=-1).reshape(-1, d):
        data.add_data_point(point(position.tolist()),
                            float(np.linalg.norm(position) - RADIUS), 1.0)
    getattr(sf, f"FDMCurvatureMinimization{d}D")(grid, data).compute_scalar_function("f")
    return grid


def test_sphere_surface_is_closed_and_faces_outwards():
    surface = sf.extract_isosurface(solved_distance(3, 16), 0.0)
    assert isinstance(surface, corvane.TriangulatedSurface3D)
    points = surface.points()
    triangles = surface.triangles()
    assert points.shape == (surface.nb_vertices(), 3) and points.dtype == np.float64
    assert triangles.shape == (surface.nb_polygons(), 3) and triangles.dtype.kind == "i"
    assert len(triangles) > 100
    assert triangles.min() == 0 and triangles.max() == len(points) - 1

    np.testing.assert_allclose(np.linalg.norm(points, axis=1), RADIUS, atol=0.05)
    corners = points[triangles]
    normals = np.cross(corners[:, 1] - corners[:, 0], corners[:, 2] - corners[:, 0])
    assert np.all(np.einsum("ij,ij->i", normals, corners.mean(axis=1)) > 0)
    # Each edge once in each direction: closed, one orientation throughout.
    directed = Counter(zip(triangles.ravel(), np.roll(triangles, -1, axis=1).ravel()))
    assert set(directed.values()) == {1}
    assert all((b, a) in directed for a, b in directed)


def test_circle_line_and_several_values():
    grid = solved_distance(2, 32)
    lines = sf.extract_isolines(grid, [-0.2, 0.0, 5.0])
    assert [type(line) for line in lines] == [corvane.EdgedCurve2D] * 3
    assert lines[2].nb_edges() == 0 and lines[2].points().shape == (0, 2)
    circle = lines[1]
    edges = circle.edges()
    assert edges.shape == (circle.nb_edges(), 2) and edges.dtype.kind == "i"
    np.testing.assert_array_equal(edges, sf.extract_isoline(grid, 0.0).edges())
    # Closed: every vertex starts one edge and ends one.
    assert sorted(edges[:, 0]) == list(range(circle.nb_vertices()))
    assert sorted(edges[:, 1]) == list(range(circle.nb_vertices()))
    np.testing.assert_allclose(np.linalg.norm(circle.points(), axis=1), RADIUS, atol=0.05)
    assert lines[0].nb_edges() < circle.nb_edges()


def test_grid_without_values_is_refused():
    grid = sf.ComputationGrid3D(corvane.Point3D(), [2, 2, 2], [1.0, 1.0, 1.0])
    with pytest.raises(RuntimeError, match=r"^\[extract_isosurface\] No node value"):
        sf.extract_isosurface(grid, 0.0)
