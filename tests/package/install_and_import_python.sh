#!/bin/sh
# Installs the build tree into a scratch prefix, then imports the Python
# modules from it in an environment holding nothing but PYTHONPATH, as a
# user following the README would: the installed modules must find the
# installed libraries, not the build tree's.
set -eu
build_dir=$1
python=$2
python_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
cd "$work"
env -i PATH=/usr/bin:/bin PYTHONPATH="$work/prefix/$python_dir" "$python" -c '
import sys
import corvane
import quarn_numerics_py_frame_field as ff
import quarn_numerics_py_scalar_function as sf
import quarn_numerics_py_surface as sm

prefix = sys.argv[1]
for module in (corvane, ff, sf, sm):
    assert module.__file__.startswith(prefix), module.__file__
libraries = {line.split()[-1] for line in open("/proc/self/maps")
             if "libQuarn-Numerics_scalar_function" in line or "libCorvane_mesh" in line}
assert libraries and all(path.startswith(prefix) for path in libraries), libraries

sf.NumericsScalarFunctionLibrary.initialize()
grid = sf.ComputationGrid2D(corvane.Point2D([0.0, 0.0]), [4, 4], [1.0, 1.0])
data = sf.DataConstraintsManager2D()
for x, y in [(0.5, 0.5), (3.5, 0.5), (2.0, 3.5)]:
    data.add_data_point(corvane.Point2D([x, y]), x + y, 1.0)
solver = sf.FDMCurvatureMinimization2D(grid, data)
solver.compute_scalar_function("f")
values = grid.grid_vertex_attribute_manager().find_attribute_double("f").values()
assert abs(values[-1] - 8.0) < 1e-6, values[-1]

ff.NumericsFrameFieldLibrary.initialize()
frame_field_libraries = {line.split()[-1] for line in open("/proc/self/maps")
                         if "libQuarn-Numerics_frame_field" in line}
assert frame_field_libraries and all(
    path.startswith(prefix) for path in frame_field_libraries), frame_field_libraries

surface = corvane.TriangulatedSurface3D(
    [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.5]], [[0, 1, 2]])
assert surface.triangles().tolist() == [[0, 1, 2]]
sm.NumericsSurfaceLibrary.initialize()
sm.compute_LSCM_parameterization(surface, "uv")
flat = sm.convert_surface3d_into_2d(surface, "uv")
del surface
assert flat.points().shape == (3, 2) and flat.triangles().tolist() == [[0, 1, 2]]
surface_libraries = {line.split()[-1] for line in open("/proc/self/maps")
                     if "libQuarn-Numerics_surface" in line}
assert surface_libraries and all(
    path.startswith(prefix) for path in surface_libraries), surface_libraries
print("installed Python modules import and compute")
' "$work/prefix"
