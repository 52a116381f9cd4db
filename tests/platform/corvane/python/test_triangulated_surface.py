"""Triangulated surfaces of the corvane module: construction from numpy
arrays, checked input, and reading back points, triangles and attributes."""

import numpy as np
import pytest

import corvane

# A unit square split along its diagonal, plus a third triangle on the right.
SQUARE_POINTS = np.array([[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [1.0, 1.0, 0.0],
                          [0.0, 1.0, 0.0], [2.0, 0.5, 1.0]])
SQUARE_TRIANGLES = np.array([[0, 1, 2], [0, 2, 3], [1, 4, 2]])


def surface(d, points=SQUARE_POINTS, triangles=SQUARE_TRIANGLES):
    cls = getattr(corvane, f"TriangulatedSurface{d}D")
    return cls(points[:, :d], triangles)


@pytest.mark.parametrize("d", [2, 3])
def test_built_surface_gives_back_its_points_and_triangles(d):
    mesh = surface(d)
    assert mesh.nb_vertices() == 5
    assert mesh.nb_polygons() == 3
    points = mesh.points()
    assert points.shape == (5, d) and points.dtype == np.float64
    np.testing.assert_array_equal(points, SQUARE_POINTS[:, :d])
    triangles = mesh.triangles()
    assert triangles.shape == (3, 3) and triangles.dtype.kind == "i"
    np.testing.assert_array_equal(triangles, SQUARE_TRIANGLES)
    # Copies: changing them leaves the surface alone.
    points[0, 0] = 7.0
    triangles[0, 0] = 4
    assert mesh.points()[0, 0] == 0.0
    assert mesh.triangles()[0, 0] == 0


@pytest.mark.parametrize("triangles", [
    [[0, 1, 2], [0, 2, 3], [1, 4, 2]],                    # nested lists
    np.array(SQUARE_TRIANGLES, dtype=np.uint32),
    np.array(SQUARE_TRIANGLES, dtype=np.int16),
    np.asfortranarray(SQUARE_TRIANGLES),
])
def test_any_integer_layout_is_accepted(triangles):
    mesh = corvane.TriangulatedSurface3D(SQUARE_POINTS.tolist(), triangles)
    np.testing.assert_array_equal(mesh.triangles(), SQUARE_TRIANGLES)
    np.testing.assert_array_equal(mesh.points(), SQUARE_POINTS)


def test_float32_points_and_an_empty_surface():
    mesh = corvane.TriangulatedSurface2D(
        np.array([[0.5, 0.25]], dtype=np.float32), np.empty((0, 3)))
    assert (mesh.nb_vertices(), mesh.nb_polygons()) == (1, 0)
    assert mesh.triangles().shape == (0, 3)
    np.testing.assert_array_equal(mesh.points(), [[0.5, 0.25]])


@pytest.mark.parametrize("points, triangles, message", [
    (SQUARE_POINTS, [[0, 1, 5]], "Triangle 0 refers to vertex 5, out of range: there are 5 vertices"),
    (SQUARE_POINTS, [[0, 1, 2], [0, -1, 2]], "Triangle 1 refers to vertex -1"),
    (SQUARE_POINTS, np.array([[0, 1, 2**40]]), "refers to vertex 1099511627776"),
    (SQUARE_POINTS, np.array([[0, 1, 2**64 - 1]], dtype=np.uint64), "out of range"),
    (SQUARE_POINTS, [[0, 1, 1]], "Triangle 0 repeats a vertex: 0, 1, 1"),
    (SQUARE_POINTS, [[0, 1, 2, 3]], r"triangles must be an array of shape \(n, 3\), not of shape \(1, 4\)"),
    (SQUARE_POINTS, [0, 1, 2], r"not of shape \(3,\)"),
    (SQUARE_POINTS, [], r"not of shape \(0,\)"),
    (SQUARE_POINTS[:, :2], SQUARE_TRIANGLES, r"points must be an array of shape \(n, 3\), not of shape \(5, 2\)"),
    (SQUARE_POINTS.ravel(), SQUARE_TRIANGLES, r"not of shape \(15,\)"),
    (np.empty((0, 3)), [[0, 1, 2]], "there are 0 vertices"),
])
def test_bad_input_is_a_value_error(points, triangles, message):
    with pytest.raises(ValueError, match=r"^\[TriangulatedSurface3D.__init__\] .*" + message):
        corvane.TriangulatedSurface3D(points, triangles)


def test_non_integer_triangles_or_non_numeric_points_are_type_errors():
    with pytest.raises(TypeError, match="integer vertex indices"):
        corvane.TriangulatedSurface3D(SQUARE_POINTS, SQUARE_TRIANGLES.astype(float))
    with pytest.raises(TypeError):
        corvane.TriangulatedSurface3D("points", SQUARE_TRIANGLES)
    with pytest.raises(TypeError):
        corvane.TriangulatedSurface3D(SQUARE_POINTS)


def test_vertex_attributes_read_as_arrays():
    mesh = surface(2)
    # The positions of a 2D surface are its Point<2> vertex attribute "points".
    np.testing.assert_array_equal(mesh.vertex_attribute_points2d("points"),
                                  SQUARE_POINTS[:, :2])
    manager = mesh.vertex_attribute_manager()
    assert manager.nb_elements() == 5
    assert "points" in manager.attribute_names()
    with pytest.raises(RuntimeError, match='Attribute "points" does not hold values of the requested type'):
        manager.find_attribute_double("points")
    with pytest.raises(RuntimeError, match="absent"):
        mesh.vertex_attribute_points2d("absent")
    with pytest.raises(RuntimeError, match="requested type"):
        surface(3).vertex_attribute_points2d("points")


def test_attribute_manager_keeps_its_surface_alive():
    manager = surface(3).vertex_attribute_manager()
    assert manager.nb_elements() == 5
