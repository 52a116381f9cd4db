"""Points, vectors and boxes of the corvane module."""

import math

import pytest

import corvane


@pytest.mark.parametrize(
    "cls, values",
    [
        (corvane.Point2D, [1.5, -2.0]),
        (corvane.Point3D, [1.5, -2.0, 4.25]),
        (corvane.Vector2D, (0.0, 3.0)),
        (corvane.Vector3D, (0.0, 3.0, -1.0)),
    ],
)
def test_construct_from_a_sequence_and_read_components(cls, values):
    point = cls(values)
    assert [point.value(axis) for axis in range(len(values))] == list(values)
    assert point.values() == list(values)
    assert list(point) == list(values)
    assert point[-1] == values[-1]
    assert len(point) == len(values)
    assert cls(point) == point
    assert cls().values() == [0.0] * len(values)


@pytest.mark.parametrize(
    "cls, bad",
    [
        (corvane.Point2D, [1.0, 2.0, 3.0]),
        (corvane.Point2D, [1.0]),
        (corvane.Point3D, [1.0, 2.0]),
        (corvane.Vector3D, "abc"),
        (corvane.Point2D, None),
        (corvane.Point2D, ["a", 1.0]),
    ],
)
def test_wrong_sequences_are_type_errors(cls, bad):
    with pytest.raises(TypeError):
        cls(bad)


@pytest.mark.parametrize("cls", [corvane.Point2D, corvane.Vector3D])
def test_component_index_is_checked(cls):
    point = cls([1.0] * len(cls()))
    dimension = len(point)
    with pytest.raises(IndexError, match=r"Index %d is out of range" % dimension):
        point.value(dimension)
    with pytest.raises(IndexError):
        point.set_value(dimension, 1.0)
    with pytest.raises(IndexError):
        point[dimension]
    with pytest.raises(IndexError):
        point[-dimension - 1]
    with pytest.raises(TypeError):
        point.value(-1)


def test_set_value_changes_one_component():
    point = corvane.Point3D([1.0, 2.0, 3.0])
    point.set_value(1, 7.0)
    assert point.values() == [1.0, 7.0, 3.0]


def test_point_arithmetic():
    a = corvane.Point2D([1.0, 2.0])
    b = corvane.Point2D([0.5, -1.0])
    cases = [
        (a + b, [1.5, 1.0]),
        (a - b, [0.5, 3.0]),
        (-a, [-1.0, -2.0]),
        (a * 2.0, [2.0, 4.0]),
        (3.0 * a, [3.0, 6.0]),
        (a / 4.0, [0.25, 0.5]),
    ]
    for result, expected in cases:
        assert type(result) is corvane.Point2D
        assert result.values() == expected
    assert a == corvane.Point2D([1.0, 2.0])
    assert a != b


def test_vector_arithmetic_keeps_vectors_and_mixes_into_points():
    u = corvane.Vector3D([1.0, 0.0, 0.0])
    v = corvane.Vector3D([0.0, 2.0, 0.0])
    p = corvane.Point3D([1.0, 1.0, 1.0])
    vector_cases = [
        (u + v, [1.0, 2.0, 0.0]),
        (u - v, [1.0, -2.0, 0.0]),
        (-v, [0.0, -2.0, 0.0]),
        (v * 0.5, [0.0, 1.0, 0.0]),
        (2.0 * u, [2.0, 0.0, 0.0]),
        (v / 2.0, [0.0, 1.0, 0.0]),
        (u.cross(v), [0.0, 0.0, 2.0]),
        (v.normalize(), [0.0, 1.0, 0.0]),
        (corvane.Vector3D(p, corvane.Point3D([2.0, 3.0, 1.0])), [1.0, 2.0, 0.0]),
    ]
    for result, expected in vector_cases:
        assert type(result) is corvane.Vector3D
        assert result.values() == expected
    for result, expected in [(p + v, [1.0, 3.0, 1.0]), (v + p, [1.0, 3.0, 1.0]),
                             (p - v, [1.0, -1.0, 1.0]), (v - p, [-1.0, 1.0, -1.0])]:
        assert type(result) is corvane.Point3D
        assert result.values() == expected
    assert u.dot(v) == 0.0
    assert v.length() == 2.0
    assert corvane.Vector2D([3.0, 4.0]).length2() == 25.0
    assert isinstance(u, corvane.Point3D)
    assert not hasattr(corvane.Vector2D, "cross")


def test_division_by_almost_zero_raises_the_platform_message():
    with pytest.raises(RuntimeError, match=r"^\[Point::operator/\] Cannot divide Point by something close to zero$"):
        corvane.Point2D([1.0, 1.0]) / 1e-31
    with pytest.raises(RuntimeError, match=r"Cannot divide Point"):
        corvane.Vector3D().normalize()


def test_text_forms():
    point = corvane.Point3D([1.0, 2.5, -3.0])
    assert str(point) == "1 2.5 -3"
    assert point.string() == "1 2.5 -3"
    assert repr(point) == "Point3D([1, 2.5, -3])"
    assert repr(corvane.Vector2D([0.5, 1.0])) == "Vector2D([0.5, 1])"


def test_inexact_equal_within_the_global_epsilon():
    point = corvane.Point2D([1.0, 1.0])
    assert point.inexact_equal(corvane.Point2D([1.0 + 1e-8, 1.0]))
    assert not point.inexact_equal(corvane.Point2D([1.0 + 1e-5, 1.0]))


def test_bounding_box_min_max_contains():
    box = corvane.BoundingBox3D()
    assert box.is_empty()
    assert not box.contains(corvane.Point3D())
    assert repr(box) == "BoundingBox3D()"
    for values in ([0.0, 1.0, 2.0], [2.0, -1.0, 3.0], [1.0, 0.0, 5.0]):
        box.add_point(corvane.Point3D(values))
    assert box.min().values() == [0.0, -1.0, 2.0]
    assert box.max().values() == [2.0, 1.0, 5.0]
    assert box.center().values() == [1.0, 0.0, 3.5]
    assert type(box.diagonal()) is corvane.Vector3D
    inside_and_outside = [
        ([1.0, 0.0, 3.0], True),
        ([2.0, 1.0, 5.0], True),  # corners are inside: the box is closed
        ([2.0 + 1e-9, 0.0, 3.0], False),
        ([1.0, 0.0, 1.0], False),
    ]
    for values, inside in inside_and_outside:
        assert box.contains(corvane.Point3D(values)) is inside, values
    assert repr(box) == "BoundingBox3D(min: 0 -1 2, max: 2 1 5)"


def test_bounding_box_corners_are_copies():
    box = corvane.BoundingBox2D()
    box.add_point(corvane.Point2D([1.0, 1.0]))
    corner = box.min()
    corner.set_value(0, -10.0)
    assert box.min().values() == [1.0, 1.0]


def test_bounding_boxes_combine_and_intersect():
    first = corvane.BoundingBox2D()
    first.add_point(corvane.Point2D([0.0, 0.0]))
    first.add_point(corvane.Point2D([1.0, 1.0]))
    second = corvane.BoundingBox2D()
    second.add_point(corvane.Point2D([1.0, 0.5]))
    second.add_point(corvane.Point2D([3.0, 2.0]))
    assert first.intersects(second)
    first.add_box(second)
    assert first.max().values() == [3.0, 2.0]
    assert not first.intersects(corvane.BoundingBox2D())
    assert math.isclose(first.diagonal().length(), math.hypot(3.0, 2.0))
