"""Every bound function of the four Python modules, called with bad arguments.

Each call must raise a Python exception (TypeError, ValueError or IndexError
when the binding refuses the argument; RuntimeError where the library itself
detects the fault) and never take the interpreter down. The table runs in a
child interpreter, so that a crash fails the row it happened in instead of
killing pytest; the child is restarted after the crashed row.

A few rows are no error at all: objects whose owner was dropped must still
work, and such a row passes when its expression is true.
"""

import json
import os
import subprocess
import sys

import pytest

import corvane
import quarn_numerics_py_frame_field
import quarn_numerics_py_scalar_function
import quarn_numerics_py_surface

# Factories used by the table's expressions; every row starts from fresh
# objects, so that one row's changes cannot hide another row's fault.
CHILD_PRELUDE = r"""
import gc
import numpy as np
import corvane as c
import quarn_numerics_py_frame_field as ff
import quarn_numerics_py_scalar_function as sf
import quarn_numerics_py_surface as su

sf.NumericsScalarFunctionLibrary.initialize()
su.NumericsSurfaceLibrary.initialize()
ff.NumericsFrameFieldLibrary.initialize()
nan = float("nan")
inf = float("inf")


def point(d, value=0.5):
    return getattr(c, "Point%dD" % d)([value] * d)


def vector(d):
    return getattr(c, "Vector%dD" % d)([1.0] + [0.0] * (d - 1))


def grid(d, cls=None):
    cls = cls or getattr(c, "LightRegularGrid%dD" % d)
    return cls(point(d, 0.0), [3] * d, [1.0] * d)


def data(d, cls="DataConstraintsManager", nb=0):
    manager = getattr(sf, "%s%dD" % (cls, d))()
    for i in range(nb):
        corner = [(i >> axis) % 2 * 2 + 0.5 for axis in range(d)]
        manager.add_data_point(getattr(c, "Point%dD" % d)(corner), float(i), 1.0)
    return manager


def solved(d, change=lambda manager: None, origin=0.0):
    computation_grid = getattr(sf, "ComputationGrid%dD" % d)(
        point(d, origin), [3] * d, [1.0] * d)
    manager = data(d, nb=2**d + 27)
    change(manager)
    solver = getattr(sf, "FDMCurvatureMinimization%dD" % d)(
        computation_grid, manager)
    solver.compute_scalar_function("f")
    return computation_grid


def reader(d):
    manager = solved(d).grid_vertex_attribute_manager()
    return manager.find_attribute_double("f")


SQUARE = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0.0]])
SQUARE_TRIANGLES = [[0, 1, 2], [1, 3, 2]]


def surface(d, points=..., triangles=...):
    points = SQUARE[:, :d] if points is ... else points
    triangles = SQUARE_TRIANGLES if triangles is ... else triangles
    return getattr(c, "TriangulatedSurface%dD" % d)(points, triangles)


def curve():
    return sf.extract_isoline(solved(2), 10.0)


def without_init(cls):
    return cls.__new__(cls)


def reader_of_emptied_manager():
    manager = data(2, nb=2)
    attributes = manager.data_points().vertex_attribute_manager()
    name = [n for n in attributes.attribute_names() if n != "points"][0]
    attribute = attributes.find_attribute_double(name)
    manager.remove_data_point(0)
    manager.remove_data_point(0)
    return attribute


def collected(make):
    result = make()
    gc.collect()
    return result
"""

CHILD_LOOP = r"""
import builtins
import json
import sys

rows = json.loads(sys.stdin.read())
for index in range(int(sys.argv[1]), len(rows)):
    target, expression, expected = rows[index]
    print(json.dumps({"start": index}), flush=True)
    try:
        value = eval(expression)
        outcome = {"raised": None, "true": bool(value)}
    except Exception as error:
        outcome = {
            "raised": type(error).__name__,
            "matches": expected is not None
            and isinstance(error, getattr(builtins, expected)),
            "message": str(error)[:300],
        }
    outcome["index"] = index
    print(json.dumps(outcome), flush=True)
"""


def dimension_rows(d):
    P, V = "Point%dD" % d, "Vector%dD" % d
    Box, G, LG = "BoundingBox%dD" % d, "Grid%dD" % d, "LightRegularGrid%dD" % d
    PS, TS = "PointSet%dD" % d, "TriangulatedSurface%dD" % d
    other = 5 - d  # the other dimension
    bad_cell = [3] * d  # one past the last cell along every axis
    bad_vertex = [4] * d
    good = [0] * d
    rows = [
        # Points and vectors
        (P + ".__init__", "c.%s([0.0] * %d)" % (P, d + 1), "TypeError"),
        (P + ".__init__", "c.%s(None)" % P, "TypeError"),
        (P + ".__init__", "c.%s(['a'] * %d)" % (P, d), "TypeError"),
        (P + ".__init__", "c.%s(np.zeros((%d, 2)))" % (P, d), "TypeError"),
        (P + ".value", "point(%d).value(%d)" % (d, d), "IndexError"),
        (P + ".value", "point(%d).value(-1)" % d, "TypeError"),
        (P + ".value", "point(%d).value(256)" % d, "TypeError"),
        (P + ".value", "point(%d).value(None)" % d, "TypeError"),
        (P + ".set_value", "point(%d).set_value(%d, 1.0)" % (d, d), "IndexError"),
        (P + ".set_value", "point(%d).set_value(0, 'x')" % d, "TypeError"),
        (P + ".set_value", "point(%d).set_value(0, None)" % d, "TypeError"),
        (P + ".values", "point(%d).values(0)" % d, "TypeError"),
        (P + ".string", "point(%d).string(0)" % d, "TypeError"),
        (P + ".inexact_equal", "point(%d).inexact_equal(None)" % d, "TypeError"),
        (P + ".inexact_equal", "point(%d).inexact_equal(point(%d))" % (d, other), "TypeError"),
        (P + ".__len__", "c.%s.__len__(point(%d), 0)" % (P, d), "TypeError"),
        (P + ".__getitem__", "point(%d)[%d]" % (d, d), "IndexError"),
        (P + ".__getitem__", "point(%d)[%d]" % (d, -d - 1), "IndexError"),
        (P + ".__getitem__", "point(%d)[2**63]" % d, "TypeError"),
        (P + ".__getitem__", "point(%d)['0']" % d, "TypeError"),
        (P + ".__add__", "point(%d) + point(%d)" % (d, other), "TypeError"),
        (P + ".__sub__", "point(%d) - None" % d, "TypeError"),
        (P + ".__mul__", "point(%d) * 'x'" % d, "TypeError"),
        (P + ".__rmul__", "None * point(%d)" % d, "TypeError"),
        (P + ".__truediv__", "point(%d) / 0.0" % d, "RuntimeError"),
        (P + ".__truediv__", "point(%d) / None" % d, "TypeError"),
        # Operators answer NotImplemented to what they do not take, and
        # Python falls back to its own rules.
        (P + ".__neg__", "c.%s.__neg__(point(%d), 0) is NotImplemented" % (P, d), None),
        (P + ".__eq__", "(point(%d) == None) is False" % d, None),
        (P + ".__ne__", "point(%d) != point(%d)" % (d, other), None),
        (V + ".__init__", "c.%s(point(%d), None)" % (V, d), "TypeError"),
        (V + ".__init__", "c.%s(point(%d), point(%d))" % (V, d, other), "TypeError"),
        (V + ".length", "vector(%d).length(0)" % d, "TypeError"),
        (V + ".length2", "vector(%d).length2(0)" % d, "TypeError"),
        (V + ".normalize", "c.%s([0.0] * %d).normalize()" % (V, d), "RuntimeError"),
        (V + ".dot", "vector(%d).dot(None)" % d, "TypeError"),
        (V + ".dot", "vector(%d).dot(vector(%d))" % (d, other), "TypeError"),
        (V + ".__add__", "vector(%d) + None" % d, "TypeError"),
        (V + ".__sub__", "vector(%d) - point(%d)" % (d, other), "TypeError"),
        (V + ".__mul__", "vector(%d) * vector(%d)" % (d, d), "TypeError"),
        (V + ".__rmul__", "'x' * vector(%d)" % d, "TypeError"),
        (V + ".__truediv__", "vector(%d) / 0.0" % d, "RuntimeError"),
        (V + ".__neg__", "c.%s.__neg__(vector(%d), None) is NotImplemented" % (V, d), None),
        # Boxes
        (Box + ".__init__", "c.%s(point(%d))" % (Box, d), "TypeError"),
        (Box + ".min", "c.%s().min(0)" % Box, "TypeError"),
        (Box + ".max", "c.%s().max(0)" % Box, "TypeError"),
        (Box + ".is_empty", "c.%s().is_empty(0)" % Box, "TypeError"),
        (Box + ".add_point", "c.%s().add_point(None)" % Box, "TypeError"),
        (Box + ".add_point", "c.%s().add_point(point(%d))" % (Box, other), "TypeError"),
        (Box + ".add_box", "c.%s().add_box(None)" % Box, "TypeError"),
        (Box + ".contains", "c.%s().contains([0.0] * %d)" % (Box, d), "TypeError"),
        (Box + ".intersects", "c.%s().intersects(point(%d))" % (Box, d), "TypeError"),
        (Box + ".center", "c.%s().center(0)" % Box, "TypeError"),
        (Box + ".diagonal", "c.%s().diagonal(0)" % Box, "TypeError"),
        # Grids: every index past the end is an IndexError, a malformed one
        # (negative, wrong length, not an integer) a TypeError.
        (G + ".__init__", "c.%s(point(%d), [0] * %d, [1.0] * %d)" % (G, d, d, d), "RuntimeError"),
        (G + ".__init__", "c.%s(point(%d), [2] * %d, [nan] * %d)" % (G, d, d, d), "RuntimeError"),
        (G + ".__init__", "c.%s(point(%d), [2] * %d, [inf] * %d)" % (G, d, d, d), "RuntimeError"),
        (G + ".__init__", "c.%s(point(%d, nan), [2] * %d, [1.0] * %d)" % (G, d, d, d), "RuntimeError"),
        (G + ".__init__", "c.%s(point(%d), [-2] * %d, [1.0] * %d)" % (G, d, d, d), "TypeError"),
        (G + ".__init__", "c.%s(point(%d), [2] * %d, [1.0] * %d)" % (G, d, d + 1, d), "TypeError"),
        (G + ".__init__", "c.%s(None, [2] * %d, [1.0] * %d)" % (G, d, d), "TypeError"),
        (G + ".__init__", "c.%s(point(%d), [2] * %d, [1.0] * %d)" % (G, other, d, d), "TypeError"),
        (G + ".nb_cells", "grid(%d).nb_cells(0)" % d, "TypeError"),
        (G + ".nb_grid_vertices", "grid(%d).nb_grid_vertices(0)" % d, "TypeError"),
        (G + ".nb_cells_in_direction", "grid(%d).nb_cells_in_direction(%d)" % (d, d), "IndexError"),
        (G + ".nb_cells_in_direction", "grid(%d).nb_cells_in_direction(-1)" % d, "TypeError"),
        (G + ".nb_vertices_in_direction", "grid(%d).nb_vertices_in_direction(%d)" % (d, d), "IndexError"),
        (G + ".cell_index", "grid(%d).cell_index(%s)" % (d, bad_cell), "IndexError"),
        (G + ".cell_index", "grid(%d).cell_index([0] * %d)" % (d, d + 1), "TypeError"),
        (G + ".cell_index", "grid(%d).cell_index(None)" % d, "TypeError"),
        (G + ".cell_indices", "grid(%d).cell_indices(3**%d)" % (d, d), "IndexError"),
        (G + ".cell_indices", "grid(%d).cell_indices(-1)" % d, "TypeError"),
        (G + ".vertex_index", "grid(%d).vertex_index(%s)" % (d, bad_vertex), "IndexError"),
        (G + ".vertex_index", "grid(%d).vertex_index([-1] * %d)" % (d, d), "TypeError"),
        (G + ".vertex_indices", "grid(%d).vertex_indices(4**%d)" % (d, d), "IndexError"),
        (G + ".vertex_indices", "grid(%d).vertex_indices(2**32)" % d, "TypeError"),
        (G + ".next_vertex", "grid(%d).next_vertex(%s, 0)" % (d, bad_vertex), "IndexError"),
        (G + ".next_vertex", "grid(%d).next_vertex(%s, %d)" % (d, good, d), "IndexError"),
        (G + ".previous_vertex", "grid(%d).previous_vertex(%s, 0)" % (d, bad_vertex), "IndexError"),
        (G + ".previous_vertex", "grid(%d).previous_vertex(%s, 255)" % (d, good), "IndexError"),
        (G + ".next_cell", "grid(%d).next_cell(%s, 0)" % (d, bad_cell), "IndexError"),
        (G + ".next_cell", "grid(%d).next_cell(%s, -1)" % (d, good), "TypeError"),
        (G + ".previous_cell", "grid(%d).previous_cell(%s, 0)" % (d, bad_cell), "IndexError"),
        (G + ".is_vertex_on_border", "grid(%d).is_vertex_on_border(%s)" % (d, bad_vertex), "IndexError"),
        (G + ".is_cell_on_border", "grid(%d).is_cell_on_border(%s)" % (d, bad_cell), "IndexError"),
        (G + ".cell_vertices", "grid(%d).cell_vertices(%s)" % (d, bad_cell), "IndexError"),
        (G + ".cells_around", "grid(%d).cells_around(%s)" % (d, bad_vertex), "IndexError"),
        (G + ".origin", "grid(%d).origin(0)" % d, "TypeError"),
        (G + ".cell_length_in_direction", "grid(%d).cell_length_in_direction(%d)" % (d, d), "IndexError"),
        (G + ".cell_size", "grid(%d).cell_size(0)" % d, "TypeError"),
        (G + ".grid_point", "grid(%d).grid_point(%s)" % (d, bad_vertex), "IndexError"),
        (G + ".cell_barycenter", "grid(%d).cell_barycenter(%s)" % (d, bad_cell), "IndexError"),
        (G + ".grid_bounding_box", "grid(%d).grid_bounding_box(0)" % d, "TypeError"),
        (G + ".contains", "grid(%d).contains(None)" % d, "TypeError"),
        (G + ".cells", "grid(%d).cells(point(%d))" % (d, other), "TypeError"),
        (G + ".closest_vertex", "grid(%d).closest_vertex([0.0] * %d)" % (d, d), "TypeError"),
        (LG + ".__init__", "c.%s(point(%d), [1] * %d, [0.0] * %d)" % (LG, d, d, d), "RuntimeError"),
        (LG + ".__init__", "c.%s(point(%d), [2**32] * %d, [1.0] * %d)" % (LG, d, d, d), "TypeError"),
        (LG + ".__init__", "c.%s(point(%d), [70000] * %d, [1.0] * %d)" % (LG, d, d, d), "RuntimeError"),
        (LG + ".cell_attribute_manager", "grid(%d).cell_attribute_manager(0)" % d, "TypeError"),
        (LG + ".grid_vertex_attribute_manager", "grid(%d).grid_vertex_attribute_manager(0)" % d, "TypeError"),
        # Point sets: reached through the data managers
        (PS + ".__init__", "c.%s()" % PS, "TypeError"),
        (PS + ".nb_vertices", "data(%d).data_points().nb_vertices(0)" % d, "TypeError"),
        (PS + ".point", "data(%d, nb=2).data_points().point(2)" % d, "IndexError"),
        (PS + ".point", "data(%d, nb=2).data_points().point(-1)" % d, "TypeError"),
        (PS + ".points", "data(%d).data_points().points(0)" % d, "TypeError"),
        (PS + ".bounding_box", "data(%d).data_points().bounding_box(0)" % d, "TypeError"),
        (PS + ".vertex_attribute_manager", "data(%d).data_points().vertex_attribute_manager(0)" % d, "TypeError"),
        # Surfaces: points as an (n, D) float array, triangles (m, 3) integers
        (TS + ".__init__", "surface(%d, points=SQUARE[:, :1])" % d, "ValueError"),
        (TS + ".__init__", "surface(%d, points=np.zeros(4))" % d, "ValueError"),
        (TS + ".__init__", "surface(%d, points=None)" % d, "ValueError"),
        (TS + ".__init__", "surface(%d, points=[['a'] * %d] * 3)" % (d, d), "TypeError"),
        (TS + ".__init__", "surface(%d, points=np.full((4, %d), nan))" % (d, d), "ValueError"),
        (TS + ".__init__", "surface(%d, points=np.full((4, %d), -inf))" % (d, d), "ValueError"),
        (TS + ".__init__", "surface(%d, triangles=[[0, 1, 4]])" % d, "ValueError"),
        (TS + ".__init__", "surface(%d, triangles=[[0, 1, -1]])" % d, "ValueError"),
        (TS + ".__init__", "surface(%d, triangles=np.array([[0, 1, 2**64 - 1]], dtype=np.uint64))" % d, "ValueError"),
        (TS + ".__init__", "surface(%d, triangles=[[0, 1, 2**70]])" % d, "TypeError"),
        (TS + ".__init__", "surface(%d, triangles=[[0, 1, 1]])" % d, "ValueError"),
        (TS + ".__init__", "surface(%d, triangles=[[0, 1, 2.0]])" % d, "TypeError"),
        (TS + ".__init__", "surface(%d, triangles=np.array([[0, 1, 2]], dtype=bool))" % d, "TypeError"),
        (TS + ".__init__", "surface(%d, triangles=[[0, 1, 2, 3]])" % d, "ValueError"),
        (TS + ".__init__", "surface(%d, triangles=np.zeros((1, 3, 1), dtype=int))" % d, "ValueError"),
        (TS + ".__init__", "surface(%d, triangles=None)" % d, "ValueError"),
        (TS + ".__init__", "surface(%d, triangles=object())" % d, "ValueError"),
        (TS + ".nb_vertices", "surface(%d).nb_vertices(0)" % d, "TypeError"),
        (TS + ".nb_polygons", "surface(%d).nb_polygons(0)" % d, "TypeError"),
        (TS + ".points", "surface(%d).points(0)" % d, "TypeError"),
        (TS + ".triangles", "surface(%d).triangles(0)" % d, "TypeError"),
        (TS + ".vertex_attribute_manager", "surface(%d).vertex_attribute_manager(0)" % d, "TypeError"),
        (TS + ".vertex_attribute_points2d", "surface(%d).vertex_attribute_points2d(None)" % d, "TypeError"),
        (TS + ".vertex_attribute_points2d", "surface(%d).vertex_attribute_points2d('absent')" % d, "RuntimeError"),
        (TS + ".vertex_attribute_points2d", "surface(3).vertex_attribute_points2d('points')", "RuntimeError"),
    ]
    rows += scalar_function_rows(d, other)
    return rows


def manager_rows(d, cls, other):
    """The rows of one value/gradient/tangent manager; `cls` is the class
    bound with these methods, or DataConstraintsManager that inherits them."""
    def m(method):
        return cls + "%dD" % d, method

    own = "data(%d, '%s')" % (d, cls)
    filled = "data(%d, '%s', nb=2)" % (d, cls)
    rows = []
    if cls in ("DataPointsManager", "DataConstraintsManager"):
        rows += [
            (m("add_data_point"), "%s.add_data_point(None, 1.0, 1.0)" % own, "TypeError"),
            (m("add_data_point"), "%s.add_data_point(point(%d), 1.0, 1.0)" % (own, other), "TypeError"),
            (m("add_data_point"), "%s.add_data_point(point(%d), 'x', 1.0)" % (own, d), "TypeError"),
            (m("add_data_point"), "%s.add_data_point(point(%d), 1.0)" % (own, d), "TypeError"),
            (m("remove_data_point"), "%s.remove_data_point(0)" % own, "IndexError"),
            (m("remove_data_point"), "%s.remove_data_point(-1)" % filled, "TypeError"),
            (m("change_data_point_value"), "%s.change_data_point_value(2, 1.0)" % filled, "IndexError"),
            (m("change_data_point_value"), "%s.change_data_point_value(0, None)" % filled, "TypeError"),
            (m("change_data_point_weight"), "%s.change_data_point_weight(2, 1.0)" % filled, "IndexError"),
            (m("nb_data_points"), "%s.nb_data_points(0)" % own, "TypeError"),
            (m("data_points_mean_value"), "%s.data_points_mean_value()" % own, "RuntimeError"),
            (m("data_point_position"), "%s.data_point_position(2)" % filled, "IndexError"),
            (m("data_point_value"), "%s.data_point_value(2**32 - 1)" % filled, "IndexError"),
            (m("data_point_weight"), "%s.data_point_weight(2)" % filled, "IndexError"),
            (m("data_points"), "%s.data_points(0)" % own, "TypeError"),
        ]
    if cls in ("GradientDataManager", "DataConstraintsManager"):
        rows += [
            (m("add_gradient_data"), "%s.add_gradient_data(point(%d), None, 1.0)" % (own, d), "TypeError"),
            (m("add_gradient_data"), "%s.add_gradient_data(point(%d), vector(%d), 1.0)" % (own, d, other), "TypeError"),
            (m("remove_gradient_data"), "%s.remove_gradient_data(0)" % own, "IndexError"),
            (m("nb_gradient_data"), "%s.nb_gradient_data(0)" % own, "TypeError"),
            (m("gradient_data_position"), "%s.gradient_data_position(0)" % own, "IndexError"),
            (m("gradient_data_value"), "%s.gradient_data_value(0)" % own, "IndexError"),
            (m("gradient_data_weight"), "%s.gradient_data_weight(0)" % own, "IndexError"),
            (m("gradient_data_points"), "%s.gradient_data_points(0)" % own, "TypeError"),
        ]
    if cls in ("TangentialDataManager", "DataConstraintsManager"):
        rows += [
            (m("add_tangential_data"), "%s.add_tangential_data(None, vector(%d), 1.0)" % (own, d), "TypeError"),
            (m("add_tangential_data"), "%s.add_tangential_data(point(%d), vector(%d), None)" % (own, d, d), "TypeError"),
            (m("remove_tangential_data"), "%s.remove_tangential_data(0)" % own, "IndexError"),
            (m("nb_tangential_data"), "%s.nb_tangential_data(0)" % own, "TypeError"),
            (m("tangential_data_position"), "%s.tangential_data_position(0)" % own, "IndexError"),
            (m("tangential_data_direction"), "%s.tangential_data_direction(0)" % own, "IndexError"),
            (m("tangential_data_weight"), "%s.tangential_data_weight(0)" % own, "IndexError"),
            (m("tangential_tangential_datas"), "%s.tangential_tangential_datas(0)" % own, "TypeError"),
        ]
    rows.append((m("__init__"), "sf.%s%dD(0)" % (cls, d), "TypeError"))
    return [("%s.%s" % target, expression, expected) for target, expression, expected in rows]


def scalar_function_rows(d, other):
    CG, DC = "ComputationGrid%dD" % d, "DataConstraintsManager%dD" % d
    F = "FDMCurvatureMinimization%dD" % d
    computation_grid = "grid(%d, sf.%s)" % (d, CG)
    rows = [
        (CG + ".__init__", "sf.%s(point(%d), [0] * %d, [1.0] * %d)" % (CG, d, d, d), "RuntimeError"),
        (CG + ".__init__", "sf.%s(point(%d), [2] * %d, [-inf] * %d)" % (CG, d, d, d), "RuntimeError"),
        (CG + ".__init__", "sf.%s(point(%d), [2] * %d, None)" % (CG, d, d), "TypeError"),
        (DC + ".data_bounding_box", "data(%d).data_bounding_box(0)" % d, "TypeError"),
        (F + ".__init__", "sf.%s(None, data(%d))" % (F, d), "TypeError"),
        (F + ".__init__", "sf.%s(%s, None)" % (F, computation_grid), "TypeError"),
        (F + ".__init__", "sf.%s(grid(%d), data(%d))" % (F, d, d), "TypeError"),
        (F + ".__init__", "sf.%s(%s, data(%d, 'DataPointsManager'))" % (F, computation_grid, d), "TypeError"),
        (F + ".__init__", "sf.%s(grid(%d, sf.ComputationGrid%dD), data(%d))" % (F, other, other, d), "TypeError"),
        (F + ".__init__", "sf.%s(%s, data(%d))" % (F, computation_grid, d), "RuntimeError"),
        (F + ".use_scalar_function_preconditioning",
         "sf.%s(%s, data(%d, nb=40)).use_scalar_function_preconditioning(None)" % (F, computation_grid, d), "TypeError"),
        (F + ".use_scalar_function_preconditioning",
         "sf.%s(%s, data(%d, nb=40)).use_scalar_function_preconditioning('absent')" % (F, computation_grid, d),
         "RuntimeError"),
        (F + ".compute_scalar_function",
         "sf.%s(%s, data(%d, nb=40)).compute_scalar_function(None)" % (F, computation_grid, d), "TypeError"),
        (F + ".compute_scalar_function",
         "sf.%s(%s, data(%d, nb=40)).compute_scalar_function(0)" % (F, computation_grid, d), "TypeError"),
        (F + ".set_orientation_data_used",
         "sf.%s(%s, data(%d, nb=40)).set_orientation_data_used('yes')" % (F, computation_grid, d), "TypeError"),
        (F + ".set_smoothing_factor",
         "sf.%s(%s, data(%d, nb=40)).set_smoothing_factor(None)" % (F, computation_grid, d), "TypeError"),
        (F + ".set_smoothing_factor",
         "sf.%s(%s, data(%d, nb=40)).set_smoothing_factor(-1.0)" % (F, computation_grid, d), "RuntimeError"),
        (F + ".set_smoothing_factor",
         "sf.%s(%s, data(%d, nb=40)).set_smoothing_factor(nan)" % (F, computation_grid, d), "RuntimeError"),
        (F + ".set_automatic_smoothing_factor",
         "sf.%s(%s, data(%d, nb=40)).set_automatic_smoothing_factor(1.0)" % (F, computation_grid, d),
         "TypeError"),
        (F + ".smoothing_factor",
         "sf.%s(%s, data(%d, nb=40)).smoothing_factor(1.0)" % (F, computation_grid, d), "TypeError"),
        (F + ".set_curvature_weighting",
         "sf.%s(%s, data(%d, nb=40)).set_curvature_weighting(1)" % (F, computation_grid, d), "TypeError"),
        (F + ".set_gradient_magnitude_used",
         "sf.%s(%s, data(%d, nb=40)).set_gradient_magnitude_used('yes')" % (F, computation_grid, d),
         "TypeError"),
        # Attribute access, reached through a solved grid
        ("AttributeManager.attribute_exists", "grid(%d).cell_attribute_manager().attribute_exists(None)" % d,
         "TypeError"),
        ("AttributeManager.find_attribute_double",
         "grid(%d).grid_vertex_attribute_manager().find_attribute_double('absent')" % d, "RuntimeError"),
        ("ReadOnlyAttributeDouble.value", "reader(%d).value(4**%d)" % (d, d), "IndexError"),
        ("ReadOnlyAttributeDouble.value", "reader(%d).value(-1)" % d, "TypeError"),
    ]
    for cls in ("DataPointsManager", "GradientDataManager", "TangentialDataManager", "DataConstraintsManager"):
        rows += manager_rows(d, cls, other)
    return rows


SHARED_ROWS = [
    ("AttributeManager.__init__", "c.AttributeManager()", "TypeError"),
    ("AttributeManager.nb_elements", "grid(2).cell_attribute_manager().nb_elements(0)", "TypeError"),
    ("AttributeManager.attribute_names", "grid(2).cell_attribute_manager().attribute_names(0)", "TypeError"),
    ("AttributeManager.find_attribute_double",
     "grid(2).cell_attribute_manager().find_attribute_double(None)", "TypeError"),
    ("AttributeManager.find_attribute_double",
     "surface(3).vertex_attribute_manager().find_attribute_double('points')", "RuntimeError"),
    ("ReadOnlyAttributeDouble.__init__", "c.ReadOnlyAttributeDouble()", "TypeError"),
    ("ReadOnlyAttributeDouble.name", "reader(2).name(0)", "TypeError"),
    ("ReadOnlyAttributeDouble.default_value", "reader(2).default_value(0)", "TypeError"),
    ("ReadOnlyAttributeDouble.nb_elements", "reader(2).nb_elements(0)", "TypeError"),
    ("ReadOnlyAttributeDouble.__len__", "c.ReadOnlyAttributeDouble.__len__(reader(2), 0)", "TypeError"),
    ("ReadOnlyAttributeDouble.values", "reader(2).values(0)", "TypeError"),
    ("EdgedCurve2D.__init__", "c.EdgedCurve2D()", "TypeError"),
    ("EdgedCurve2D.nb_vertices", "curve().nb_vertices(0)", "TypeError"),
    ("EdgedCurve2D.nb_edges", "curve().nb_edges(0)", "TypeError"),
    ("EdgedCurve2D.points", "curve().points(0)", "TypeError"),
    ("EdgedCurve2D.edges", "curve().edges(0)", "TypeError"),
    # Iso-surfaces: a computation grid of the function's dimension, with
    # node values, and numbers
    ("extract_isosurface", "sf.extract_isosurface(None, 0.0)", "TypeError"),
    ("extract_isosurface", "sf.extract_isosurface(grid(3), 0.0)", "TypeError"),
    ("extract_isosurface", "sf.extract_isosurface(solved(2), 0.0)", "TypeError"),
    ("extract_isosurface", "sf.extract_isosurface(solved(3), 'x')", "TypeError"),
    ("extract_isosurface", "sf.extract_isosurface(grid(3, sf.ComputationGrid3D), 0.0)", "RuntimeError"),
    ("extract_isosurfaces", "sf.extract_isosurfaces(solved(3), 0.0)", "TypeError"),
    ("extract_isosurfaces", "sf.extract_isosurfaces(solved(3), ['x'])", "TypeError"),
    ("extract_isosurfaces", "sf.extract_isosurfaces(grid(3, sf.ComputationGrid3D), [0.0])", "RuntimeError"),
    ("extract_isoline", "sf.extract_isoline(solved(3), 0.0)", "TypeError"),
    ("extract_isoline", "sf.extract_isoline(solved(2), None)", "TypeError"),
    ("extract_isoline", "sf.extract_isoline(grid(2, sf.ComputationGrid2D), 0.0)", "RuntimeError"),
    ("extract_isolines", "sf.extract_isolines(None, [0.0])", "TypeError"),
    ("extract_isolines", "sf.extract_isolines(solved(2), [[0.0]])", "TypeError"),
    ("extract_isolines", "sf.extract_isolines(grid(2, sf.ComputationGrid2D), [])", "RuntimeError"),
    # Evaluation: a computation grid with node values and an (n, D) array
    ("evaluate", "sf.evaluate(None, [[0.0, 0.0]])", "TypeError"),
    ("evaluate", "sf.evaluate(solved(2), 'x')", "TypeError"),
    ("evaluate", "sf.evaluate(solved(2), [[0.0, 0.0, 0.0]])", "ValueError"),
    ("evaluate", "sf.evaluate(solved(3), [0.0, 0.0, 0.0])", "ValueError"),
    ("evaluate", "sf.evaluate(grid(2, sf.ComputationGrid2D), [[0.5, 0.5]])", "RuntimeError"),
    ("CurvatureWeighting.__init__", "sf.CurvatureWeighting('unit_free')", "TypeError"),
    ("CurvatureWeighting.__eq__", "(sf.CurvatureWeighting.unit_free == None) is False", None),
    ("CurvatureWeighting.__ne__", "sf.CurvatureWeighting.unit_free != None", None),
    ("Vector3D.cross", "vector(3).cross(None)", "TypeError"),
    ("Vector3D.cross", "vector(3).cross(vector(2))", "TypeError"),
    ("NumericsScalarFunctionLibrary.__init__", "sf.NumericsScalarFunctionLibrary()", "TypeError"),
    ("NumericsScalarFunctionLibrary.initialize", "sf.NumericsScalarFunctionLibrary.initialize(0)", "TypeError"),
    ("NumericsFrameFieldLibrary.__init__", "ff.NumericsFrameFieldLibrary()", "TypeError"),
    ("NumericsFrameFieldLibrary.initialize", "ff.NumericsFrameFieldLibrary.initialize(None)", "TypeError"),
    ("NumericsSurfaceLibrary.__init__", "su.NumericsSurfaceLibrary()", "TypeError"),
    ("NumericsSurfaceLibrary.initialize", "su.NumericsSurfaceLibrary.initialize(0)", "TypeError"),
    ("convert_surface3d_into_2d", "su.convert_surface3d_into_2d(None, 'uv')", "TypeError"),
    ("convert_surface3d_into_2d", "su.convert_surface3d_into_2d(surface(2), 'uv')", "TypeError"),
    ("convert_surface3d_into_2d", "su.convert_surface3d_into_2d(surface(3), None)", "TypeError"),
    ("convert_surface3d_into_2d", "su.convert_surface3d_into_2d(surface(3), 'absent')", "RuntimeError"),
    ("convert_surface3d_into_2d", "su.convert_surface3d_into_2d(surface(3), 'points')", "RuntimeError"),
    ("compute_LSCM_parameterization", "su.compute_LSCM_parameterization(None, 'uv')", "TypeError"),
    ("compute_LSCM_parameterization", "su.compute_LSCM_parameterization(surface(2), 'uv')", "TypeError"),
    ("compute_LSCM_parameterization", "su.compute_LSCM_parameterization(surface(3), 0)", "TypeError"),
    ("compute_LSCM_parameterization", "su.compute_LSCM_parameterization(surface(3), 'points')", "RuntimeError"),
    ("compute_LSCM_parameterization",
     "su.compute_LSCM_parameterization(surface(3, triangles=np.zeros((0, 3), dtype=int)), 'uv')", "RuntimeError"),
    ("compute_LSCM_parameterization",  # two squares, apart
     "su.compute_LSCM_parameterization(surface(3, np.vstack([SQUARE, SQUARE + 5]),"
     " SQUARE_TRIANGLES + [[4, 5, 6], [5, 7, 6]]), 'uv')", "RuntimeError"),
    ("compute_LSCM_parameterization",  # one edge in three triangles
     "su.compute_LSCM_parameterization(surface(3, np.vstack([SQUARE, [[0, 0, 1]]]),"
     " SQUARE_TRIANGLES + [[0, 1, 4], [1, 0, 4]]), 'uv')", "RuntimeError"),
    ("compute_LSCM_parameterization",  # a closed tetrahedron
     "su.compute_LSCM_parameterization(surface(3, np.vstack([SQUARE[:3], [[0, 0, 1]]]),"
     " [[0, 2, 1], [0, 1, 3], [1, 2, 3], [0, 3, 2]]), 'uv')", "RuntimeError"),
    # Objects that outlive their owner stay usable, and the reader of an
    # attribute follows its elements when they are removed.
    ("owner gone", "collected(lambda: grid(3).grid_vertex_attribute_manager()).nb_elements() == 64", None),
    ("owner gone", "collected(lambda: data(2, nb=3).data_points()).points().shape == (3, 2)", None),
    ("owner gone",
     "'points' in collected(lambda: data(3, nb=1).data_points().vertex_attribute_manager()).attribute_names()",
     None),
    ("owner gone", "collected(lambda: reader(2)).values().shape == (16,)", None),
    ("owner gone", "collected(lambda: surface(3).vertex_attribute_manager()).nb_elements() == 4", None),
    ("owner gone",
     "collected(lambda: sf.FDMCurvatureMinimization2D(grid(2, sf.ComputationGrid2D), data(2, nb=40)))"
     ".compute_scalar_function('f') is None", None),
    ("owner gone",
     "collected(lambda: [su.compute_LSCM_parameterization(s, 'uv') or su.convert_surface3d_into_2d(s, 'uv')"
     " for s in [surface(3)]][0]).points().shape == (4, 2)", None),
    ("owner gone", "collected(lambda: curve()).points().shape[1] == 2", None),
    ("ReadOnlyAttributeDouble.value", "reader_of_emptied_manager().value(0)", "IndexError"),
] + [
    # An object made by __new__ whose __init__ never ran, used as self or as
    # an argument.
    ("made without __init__", "without_init(%s)%s" % call, "TypeError") for call in [
        ("sf.FDMCurvatureMinimization2D", ".compute_scalar_function('f')"),
        ("sf.DataConstraintsManager3D", ".nb_data_points()"),
        ("sf.DataPointsManager2D", ".data_points()"),
        ("sf.ComputationGrid3D", ".nb_cells()"),
        ("c.LightRegularGrid2D", ".grid_vertex_attribute_manager()"),
        ("c.AttributeManager", ".nb_elements()"),
        ("c.ReadOnlyAttributeDouble", ".values()"),
        ("c.PointSet2D", ".points()"),
        ("c.Point3D", " + point(3)"),
        ("c.Vector2D", ".length()"),
        ("c.BoundingBox2D", ".is_empty()"),
        ("c.TriangulatedSurface3D", ".points()"),
    ]
] + [
    ("made without __init__", "point(2).inexact_equal(without_init(c.Point2D))", "TypeError"),
    ("made without __init__",
     "su.compute_LSCM_parameterization(without_init(c.TriangulatedSurface3D), 'uv')", "TypeError"),
    # ... and once __init__ has run, it is an ordinary object.
    ("made without __init__",
     "(lambda p: c.Point2D.__init__(p, [1, 2]) or p[1] == 2)(without_init(c.Point2D))", None),
]

def non_finite_rows(d):
    """NaN and infinite numbers given to the solver, where it enters or when
    solving: either must raise rather than give a grid of zeros."""
    rows = [
        "solved(%d, origin=nan)" % d,
        "solved(%d, origin=inf)" % d,
        "solved(%d, lambda m: m.add_data_point(point(%d, nan), 1.0, 1.0))" % (d, d),
        "solved(%d, lambda m: m.add_data_point(point(%d), inf, 1.0))" % (d, d),
        "solved(%d, lambda m: m.add_data_point(point(%d), 1.0, -inf))" % (d, d),
        "solved(%d, lambda m: m.change_data_point_value(0, nan))" % d,
        "solved(%d, lambda m: m.change_data_point_weight(0, inf))" % d,
        "solved(%d, lambda m: m.add_gradient_data(point(%d, inf), vector(%d), 1.0))" % (d, d, d),
        "solved(%d, lambda m: m.add_gradient_data(point(%d), vector(%d) * nan, 1.0))" % (d, d, d),
        "solved(%d, lambda m: m.add_gradient_data(point(%d), vector(%d), nan))" % (d, d, d),
        "solved(%d, lambda m: m.add_tangential_data(point(%d, nan), vector(%d), 1.0))" % (d, d, d),
        "solved(%d, lambda m: m.add_tangential_data(point(%d), vector(%d) * inf, 1.0))" % (d, d, d),
        "solved(%d, lambda m: m.add_tangential_data(point(%d), vector(%d), inf))" % (d, d, d),
        # Finite, but too large for the solve to give finite values
        "solved(%d, lambda m: m.add_data_point(point(%d), 1e308, 1e308))" % (d, d),
    ]
    return [("non-finite", expression, "RuntimeError") for expression in rows]


ROWS = SHARED_ROWS + dimension_rows(2) + dimension_rows(3) + non_finite_rows(2) + non_finite_rows(3)


def python_environment():
    env = dict(os.environ)
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return env


def run_table():
    """Outcome per row index; a row whose child died is recorded as such."""
    outcomes = {}
    first = 0
    while first < len(ROWS):
        child = subprocess.run(
            [sys.executable, "-c", CHILD_PRELUDE + CHILD_LOOP, str(first)],
            input=json.dumps(ROWS), capture_output=True, text=True,
            env=python_environment(), timeout=600)
        running = None
        for line in child.stdout.splitlines():
            record = json.loads(line)
            if "start" in record:
                running = record["start"]
            else:
                outcomes[record["index"]] = record
                running = None
        if child.returncode == 0:
            break
        if running is None:
            pytest.fail("the table's child interpreter failed outside any row:\n" + child.stderr)
        outcomes[running] = {"died": child.returncode, "stderr": child.stderr[-2000:]}
        first = running + 1
    return outcomes


@pytest.fixture(scope="module")
def outcomes():
    return run_table()


@pytest.mark.parametrize("index", range(len(ROWS)), ids=lambda i: "%d-%s" % (i, ROWS[i][0]))
def test_bad_argument_raises_without_crashing(outcomes, index):
    target, expression, expected = ROWS[index]
    outcome = outcomes[index]
    assert "died" not in outcome, "%s killed the interpreter (exit %d):\n%s" % (
        expression, outcome["died"], outcome["stderr"])
    if expected is None:
        assert outcome["raised"] is None and outcome["true"], "%s -> %s" % (expression, outcome)
    else:
        assert outcome["raised"] is not None, "%s raised nothing" % expression
        assert outcome["matches"], "%s raised %s, not %s: %s" % (
            expression, outcome["raised"], expected, outcome["message"])


def bound_functions():
    """Class.method for every function each module binds."""
    names = set()
    for module in (corvane, quarn_numerics_py_scalar_function, quarn_numerics_py_frame_field,
                   quarn_numerics_py_surface):
        for name, item in vars(module).items():
            if isinstance(item, type):
                names.update(
                    "%s.%s" % (name, attribute) for attribute, value in vars(item).items()
                    if callable(value) and (not attribute.startswith("__") or attribute in DUNDERS))
            elif callable(item) and not name.startswith("_"):
                names.add(name)
    return names


DUNDERS = {"__init__", "__len__", "__getitem__", "__add__", "__sub__", "__mul__", "__rmul__",
           "__truediv__", "__neg__", "__eq__", "__ne__"}


def test_the_table_calls_every_bound_function():
    missing = bound_functions() - {target for target, _, _ in ROWS}
    assert not missing, sorted(missing)
