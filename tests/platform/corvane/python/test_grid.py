"""Regular grids of the corvane module: geometry, flat indices, checked
indices and attribute access."""

import itertools

import pytest

import corvane


def grid_2d(cls=corvane.LightRegularGrid2D):
    return cls(corvane.Point2D([1.0, -1.0]), [4, 3], [0.5, 2.0])


def grid_3d(cls=corvane.LightRegularGrid3D):
    return cls(corvane.Point3D([0.0, 0.0, 0.0]), [2, 3, 4], [1.0, 1.0, 0.25])


def test_light_regular_grid_derives_from_grid():
    assert corvane.LightRegularGrid2D.__bases__ == (corvane.Grid2D,)
    assert corvane.LightRegularGrid3D.__bases__ == (corvane.Grid3D,)


def test_counts_and_geometry_2d():
    grid = grid_2d()
    assert grid.nb_cells() == 12
    assert grid.nb_grid_vertices() == 20
    assert [grid.nb_cells_in_direction(a) for a in range(2)] == [4, 3]
    assert [grid.nb_vertices_in_direction(a) for a in range(2)] == [5, 4]
    assert [grid.cell_length_in_direction(a) for a in range(2)] == [0.5, 2.0]
    assert grid.cell_size() == 1.0
    assert grid.origin().values() == [1.0, -1.0]
    assert grid.grid_point([2, 1]).values() == [2.0, 1.0]
    assert grid.cell_barycenter([0, 0]).values() == [1.25, 0.0]
    box = grid.grid_bounding_box()
    assert box.min().values() == [1.0, -1.0]
    assert box.max().values() == [3.0, 5.0]


@pytest.mark.parametrize("make", [grid_2d, grid_3d])
def test_flat_indices_run_fastest_along_axis_0_and_round_trip(make):
    grid = make()
    dimension = len(grid.origin())
    vertex_counts = [grid.nb_vertices_in_direction(a) for a in range(dimension)]
    cell_counts = [grid.nb_cells_in_direction(a) for a in range(dimension)]
    for counts, index_of, indices_of in [
        (vertex_counts, grid.vertex_index, grid.vertex_indices),
        (cell_counts, grid.cell_index, grid.cell_indices),
    ]:
        expected = 0
        # itertools.product varies its last factor fastest, hence reversed.
        for reversed_indices in itertools.product(*(range(n) for n in reversed(counts))):
            indices = list(reversed(reversed_indices))
            assert index_of(indices) == expected
            assert indices_of(expected) == indices
            expected += 1


def test_neighbours_border_and_cells_around():
    grid = grid_2d()
    assert grid.next_vertex([4, 0], 0) is None
    assert grid.next_vertex([3, 0], 0) == [4, 0]
    assert grid.previous_vertex([3, 0], 1) is None
    assert grid.previous_cell([1, 2], 1) == [1, 1]
    assert grid.next_cell([1, 2], 1) is None
    assert grid.is_vertex_on_border([0, 2])
    assert not grid.is_vertex_on_border([2, 2])
    assert grid.is_cell_on_border([3, 1])
    assert not grid.is_cell_on_border([1, 1])
    # The k-th cell around a vertex has it as local vertex 2^D - 1 - k.
    assert grid.cells_around([1, 1]) == [[0, 0], [1, 0], [0, 1], [1, 1]]
    assert grid.cells_around([0, 0]) == [[0, 0]]
    assert grid.cell_vertices([1, 1]) == [[1, 1], [2, 1], [1, 2], [2, 2]]


def test_point_location():
    grid = grid_2d()
    assert grid.contains(corvane.Point2D([3.0, 5.0]))
    assert not grid.contains(corvane.Point2D([3.1, 5.0]))
    assert grid.cells(corvane.Point2D([1.6, 0.0])) == [[1, 0]]
    assert grid.cells(corvane.Point2D([1.5, 1.0])) == [[0, 0], [1, 0], [0, 1], [1, 1]]
    assert grid.cells(corvane.Point2D([0.0, 0.0])) == []
    assert grid.closest_vertex(corvane.Point2D([1.6, 0.2])) == [1, 1]
    assert grid.closest_vertex(corvane.Point2D([100.0, -100.0])) == [4, 0]


# Each call passes one index past the grid's end.
OUT_OF_RANGE_2D = [
    ("cell_index", ([4, 0],), r"Index 4 is out of range: there are 4 cells along axis 0"),
    ("cell_index", ([0, 3],), r"Index 3 is out of range: there are 3 cells along axis 1"),
    ("cell_indices", (12,), r"there are 12 cells"),
    ("vertex_index", ([5, 0],), r"there are 5 vertices along axis 0"),
    ("vertex_index", ([0, 4],), r"there are 4 vertices along axis 1"),
    ("vertex_indices", (20,), r"there are 20 grid vertices"),
    ("nb_cells_in_direction", (2,), r"there are 2 axes"),
    ("nb_vertices_in_direction", (2,), r"there are 2 axes"),
    ("cell_length_in_direction", (2,), r"there are 2 axes"),
    ("next_vertex", ([5, 0], 0), r"vertices along axis 0"),
    ("next_vertex", ([0, 0], 2), r"axes"),
    ("previous_vertex", ([0, 9], 0), r"vertices along axis 1"),
    ("next_cell", ([4, 0], 0), r"cells along axis 0"),
    ("previous_cell", ([0, 0], 3), r"axes"),
    ("is_vertex_on_border", ([5, 0],), r"vertices along axis 0"),
    ("is_cell_on_border", ([0, 3],), r"cells along axis 1"),
    ("cell_vertices", ([4, 2],), r"cells along axis 0"),
    ("cells_around", ([0, 4],), r"vertices along axis 1"),
    ("grid_point", ([5, 4],), r"vertices along axis 0"),
    ("cell_barycenter", ([1, 3],), r"cells along axis 1"),
]


@pytest.mark.parametrize("method, args, message", OUT_OF_RANGE_2D)
def test_indices_past_the_grid_raise_index_error(method, args, message):
    grid = grid_2d()
    with pytest.raises(IndexError, match=r"^\[Grid2D\.%s\] .*%s" % (method, message)):
        getattr(grid, method)(*args)


def test_indices_past_the_grid_raise_index_error_in_3d():
    grid = grid_3d()
    with pytest.raises(IndexError, match=r"there are 5 vertices along axis 2"):
        grid.vertex_index([0, 0, 5])
    with pytest.raises(IndexError, match=r"there are 24 cells"):
        grid.cell_indices(24)
    assert grid.vertex_index([2, 3, 4]) == grid.nb_grid_vertices() - 1


@pytest.mark.parametrize(
    "args",
    [
        ([1, 2, 3],),  # three indices for a 2D grid
        ([-1, 0],),  # negative index
        ([0.5, 0],),  # not an integer
        (None,),
        (0,),
    ],
)
def test_malformed_indices_are_type_errors(args):
    with pytest.raises(TypeError):
        grid_2d().vertex_index(*args)


@pytest.mark.parametrize(
    "cells, lengths, message",
    [
        ([0, 3], [1.0, 1.0], r"number of cells along axis 0 must be positive"),
        ([3, 3], [1.0, -1.0], r"cell length along axis 1 must be positive"),
        ([70000, 70000], [1.0, 1.0], r"Too many grid vertices"),
    ],
)
def test_invalid_grid_definitions_raise_runtime_error(cells, lengths, message):
    with pytest.raises(RuntimeError, match=message):
        corvane.LightRegularGrid2D(corvane.Point2D(), cells, lengths)


def test_grid_constructor_rejects_malformed_arguments():
    with pytest.raises(TypeError):
        corvane.LightRegularGrid2D(corvane.Point2D(), [2, 2, 2], [1.0, 1.0])
    with pytest.raises(TypeError):
        corvane.LightRegularGrid2D(corvane.Point3D(), [2, 2], [1.0, 1.0])
    with pytest.raises(TypeError):
        corvane.LightRegularGrid3D(corvane.Point3D(), [2, -2, 2], [1.0, 1.0, 1.0])


def test_attribute_managers_of_a_fresh_grid():
    grid = grid_3d()
    vertices = grid.grid_vertex_attribute_manager()
    cells = grid.cell_attribute_manager()
    assert vertices.nb_elements() == grid.nb_grid_vertices()
    assert cells.nb_elements() == grid.nb_cells()
    assert vertices.attribute_names() == []
    assert not cells.attribute_exists("anything")
    with pytest.raises(RuntimeError, match=r"anything"):
        vertices.find_attribute_double("anything")


def test_attribute_manager_keeps_its_grid_alive():
    manager = grid_2d().grid_vertex_attribute_manager()
    assert manager.nb_elements() == 20


def test_signatures_name_the_platform_classes_and_fixed_sizes():
    doc = corvane.Grid2D.vertex_index.__doc__
    assert "Annotated[list[int], FixedSize(2)]" in doc
    assert "corvane.Point3D" in corvane.LightRegularGrid3D.__init__.__doc__
    assert "Annotated[list[float], FixedSize(3)]" in corvane.LightRegularGrid3D.__init__.__doc__
    assert "-> corvane.AttributeManager" in corvane.LightRegularGrid2D.cell_attribute_manager.__doc__
