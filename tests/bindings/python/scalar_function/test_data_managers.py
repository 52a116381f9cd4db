"""The data managers from Python: indices, copies, the point sets they share
by reference, and the index checks at the Python boundary."""

import numpy as np
import pytest

import corvane
import quarn_numerics_py_scalar_function as sf


def point(*values):
    return getattr(corvane, f"Point{len(values)}D")(list(values))


def vector(*values):
    return getattr(corvane, f"Vector{len(values)}D")(list(values))


@pytest.mark.parametrize("d", [2, 3])
@pytest.mark.parametrize("kind", ["DataPointsManager", "DataConstraintsManager"])
def test_add_data_point_returns_the_former_count(kind, d):
    manager = getattr(sf, f"{kind}{d}D")()
    assert manager.nb_data_points() == 0
    assert manager.add_data_point(point(*[1.0] * d), 1.0, 2.0) == 0
    assert manager.nb_data_points() == 1
    assert manager.add_data_point(point(*[2.0] * d), 3.0, 4.0) == 1
    assert manager.data_point_position(1) == point(*[2.0] * d)
    assert (manager.data_point_value(1), manager.data_point_weight(1)) == (3.0, 4.0)


def test_mean_value():
    manager = sf.DataPointsManager2D()
    with pytest.raises(RuntimeError) as error:
        manager.data_points_mean_value()
    assert str(error.value) == ("Cannot compute mean value of the value points: "
                                "no value points are present.")
    for value in (1.0, 2.0, 6.0):
        manager.add_data_point(point(value, 0.0), value, 1.0)
    assert manager.data_points_mean_value() == 3.0


def test_change_and_remove_renumber_the_points():
    manager = sf.DataConstraintsManager2D()
    for index in range(3):
        manager.add_data_point(point(float(index), 0.0), 10.0 + index, 1.0 + index)
    manager.change_data_point_value(2, -5.0)
    manager.change_data_point_weight(2, 0.25)
    manager.remove_data_point(0)
    assert manager.nb_data_points() == 2
    assert manager.data_point_position(0) == point(1.0, 0.0)
    assert (manager.data_point_value(0), manager.data_point_weight(0)) == (11.0, 2.0)
    assert (manager.data_point_value(1), manager.data_point_weight(1)) == (-5.0, 0.25)


def test_positions_and_vectors_are_copies():
    manager = sf.DataConstraintsManager3D()
    manager.add_data_point(point(1.0, 2.0, 3.0), 0.0, 1.0)
    manager.add_gradient_data(point(0.0, 0.0, 0.0), vector(3.0, 0.0, 4.0), 1.0)
    position = manager.data_point_position(0)
    position.set_value(0, 100.0)
    gradient = manager.gradient_data_value(0)
    gradient.set_value(0, 100.0)
    assert manager.data_point_position(0) == point(1.0, 2.0, 3.0)
    assert manager.gradient_data_value(0) == vector(3.0, 0.0, 4.0)
    assert type(manager.gradient_data_value(0)) is corvane.Vector3D


def test_point_set_is_the_managers_own_by_reference():
    manager = sf.DataPointsManager2D()
    points = manager.data_points()
    assert points.nb_vertices() == 0
    for index, (x, y, value) in enumerate([(0.0, 1.0, 5.0), (2.0, 3.0, -1.0)]):
        manager.add_data_point(point(x, y), value, 0.5 * (index + 1))
    assert points.nb_vertices() == 2
    assert points.point(1) == point(2.0, 3.0)
    np.testing.assert_array_equal(points.points(), [[0.0, 1.0], [2.0, 3.0]])
    box = points.bounding_box()
    assert (box.min(), box.max()) == (point(0.0, 1.0), point(2.0, 3.0))
    attributes = points.vertex_attribute_manager()
    assert {"quarn_implicit_value", "quarn_implicit_weight"} <= set(attributes.attribute_names())
    values = attributes.find_attribute_double("quarn_implicit_value")
    weights = attributes.find_attribute_double("quarn_implicit_weight")
    np.testing.assert_array_equal(values.values(), [5.0, -1.0])
    np.testing.assert_array_equal(weights.values(), [0.5, 1.0])
    assert (values.value(1), values.name(), values.default_value()) == (
        -1.0, "quarn_implicit_value", 0.0)
    manager.change_data_point_value(0, 7.0)
    assert values.value(0) == 7.0  # the reader sees the manager's storage
    with pytest.raises(IndexError, match=r"Index 2 is out of range: there are 2 elements"):
        values.value(2)
    with pytest.raises(IndexError, match=r"\[PointSet2D\.point\] Index 2"):
        points.point(2)


def test_gradient_data_keep_vectors_and_weights_as_given():
    manager = sf.GradientDataManager2D()
    assert manager.add_gradient_data(point(1.0, 1.0), vector(3.0, 4.0), -2.0) == 0
    assert manager.gradient_data_value(0) == vector(3.0, 4.0)
    assert manager.gradient_data_weight(0) == -2.0
    assert manager.gradient_data_position(0) == point(1.0, 1.0)
    attributes = manager.gradient_data_points().vertex_attribute_manager()
    assert attributes.attribute_exists("quarn_gradient _weight")
    assert not attributes.attribute_exists("quarn_gradient_weight")
    assert attributes.find_attribute_double("quarn_gradient _weight").values().tolist() == [-2.0]
    with pytest.raises(RuntimeError, match="quarn_gradient_value"):
        attributes.find_attribute_double("quarn_gradient_value")  # holds vectors
    manager.remove_gradient_data(0)
    assert manager.nb_gradient_data() == 0


def test_tangential_point_set_under_its_python_name():
    manager = sf.TangentialDataManager3D()
    manager.add_tangential_data(point(0.0, 1.0, 2.0), vector(0.0, 0.0, 2.0), 1.5)
    points = manager.tangential_tangential_datas()
    assert type(points) is corvane.PointSet3D
    assert points.point(0) == point(0.0, 1.0, 2.0)
    assert manager.tangential_data_direction(0) == vector(0.0, 0.0, 2.0)
    assert manager.tangential_data_weight(0) == 1.5
    assert manager.tangential_data_position(0) == point(0.0, 1.0, 2.0)
    assert "quarn_tangential_weight" in points.vertex_attribute_manager().attribute_names()
    manager.remove_tangential_data(0)
    assert points.nb_vertices() == 0


def test_data_bounding_box():
    manager = sf.DataConstraintsManager2D()
    assert manager.data_bounding_box().is_empty()
    manager.add_gradient_data(point(1.0, 2.0), vector(1.0, 0.0), 1.0)
    manager.add_gradient_data(point(-1.0, 0.0), vector(1.0, 0.0), 1.0)
    box = manager.data_bounding_box()
    assert (box.min(), box.max()) == (point(-1.0, 0.0), point(1.0, 2.0))
    manager.add_tangential_data(point(5.0, 1.0), vector(0.0, 1.0), 1.0)
    manager.add_data_point(point(0.0, -3.0), 0.0, 1.0)
    box = manager.data_bounding_box()
    assert (box.min(), box.max()) == (point(-1.0, -3.0), point(5.0, 2.0))


# (manager class, method, arguments after the index, what the index counts)
INDEXED = [
    ("DataPointsManager", "remove_data_point", (), "value points"),
    ("DataPointsManager", "change_data_point_value", (1.0,), "value points"),
    ("DataPointsManager", "change_data_point_weight", (1.0,), "value points"),
    ("DataPointsManager", "data_point_position", (), "value points"),
    ("DataPointsManager", "data_point_value", (), "value points"),
    ("DataPointsManager", "data_point_weight", (), "value points"),
    ("GradientDataManager", "remove_gradient_data", (), "gradient data"),
    ("GradientDataManager", "gradient_data_position", (), "gradient data"),
    ("GradientDataManager", "gradient_data_value", (), "gradient data"),
    ("GradientDataManager", "gradient_data_weight", (), "gradient data"),
    ("TangentialDataManager", "remove_tangential_data", (), "tangential data"),
    ("TangentialDataManager", "tangential_data_position", (), "tangential data"),
    ("TangentialDataManager", "tangential_data_direction", (), "tangential data"),
    ("TangentialDataManager", "tangential_data_weight", (), "tangential data"),
]


def filled(manager, d, count):
    for index in range(count):
        position = point(*[float(index)] * d)
        direction = vector(*[1.0] * d)
        manager.add_data_point(position, float(index), 1.0)
        manager.add_gradient_data(position, direction, 1.0)
        manager.add_tangential_data(position, direction, 1.0)
    return manager


@pytest.mark.parametrize("d", [2, 3])
@pytest.mark.parametrize("kind, method, extra, elements", INDEXED)
def test_out_of_range_indices_raise_index_error(kind, method, extra, elements, d):
    # Through the aggregate, which reaches every method through its bases.
    manager = filled(sf.DataConstraintsManager3D() if d == 3 else sf.DataConstraintsManager2D(), d, 2)
    for index in (2, 3, 2**32 - 1):
        with pytest.raises(IndexError) as error:
            getattr(manager, method)(index, *extra)
        assert str(error.value) == (f"[{kind}{d}D.{method}] Index {index} is out of "
                                    f"range: there are 2 {elements}.")
    assert (manager.nb_data_points(), manager.nb_gradient_data(),
            manager.nb_tangential_data()) == (2, 2, 2)
    empty = getattr(sf, f"{kind}{d}D")()
    with pytest.raises(IndexError, match="there are 0"):
        getattr(empty, method)(0, *extra)


@pytest.mark.parametrize("bad_index", [-1, 2**32, 0.0, None, "0"])
def test_malformed_indices_are_type_errors(bad_index):
    manager = filled(sf.DataConstraintsManager2D(), 2, 2)
    with pytest.raises(TypeError):
        manager.data_point_value(bad_index)
    with pytest.raises(TypeError):
        manager.remove_gradient_data(bad_index)


@pytest.mark.parametrize(
    "args",
    [
        ([1.0, 2.0], 1.0, 1.0),  # a list is not a point
        (corvane.Point3D(), 1.0, 1.0),  # wrong dimension
        (None, 1.0, 1.0),
        (corvane.Point2D(), "one", 1.0),
        (corvane.Point2D(), 1.0),
    ],
)
def test_add_data_point_rejects_malformed_arguments(args):
    manager = sf.DataPointsManager2D()
    with pytest.raises(TypeError):
        manager.add_data_point(*args)
    assert manager.nb_data_points() == 0


def test_vector_argument_must_be_a_vector():
    with pytest.raises(TypeError):
        sf.GradientDataManager2D().add_gradient_data(corvane.Point2D(), corvane.Point2D(), 1.0)
