"""The surface module: its public face, argument checks, and the two surface
functions seen through the corvane surface classes."""

import gc
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import corvane
import quarn_numerics_py_surface as sm

MODULE = "quarn_numerics_py_surface"


def run_python(code):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                          capture_output=True, text=True, check=True).stdout


def planar_disk(rings=3, sectors=8, lift=0.0):
    """A triangulated disk of radius 1 in the plane z = 0, or, with `lift`,
    bent into a cap z = lift * (x² + y²)."""
    points = [[0.0, 0.0, 0.0]]
    triangles = []
    for ring in range(1, rings + 1):
        radius = ring / rings
        for sector in range(sectors):
            angle = 2 * np.pi * sector / sectors
            x, y = radius * np.cos(angle), radius * np.sin(angle)
            points.append([x, y, lift * (x * x + y * y)])
    def vertex(ring, sector):
        return 0 if ring == 0 else 1 + (ring - 1) * sectors + sector % sectors
    for sector in range(sectors):
        triangles.append([0, vertex(1, sector), vertex(1, sector + 1)])
    for ring in range(1, rings):
        for sector in range(sectors):
            a, b = vertex(ring, sector), vertex(ring, sector + 1)
            c, d = vertex(ring + 1, sector), vertex(ring + 1, sector + 1)
            triangles += [[a, c, d], [a, d, b]]
    return corvane.TriangulatedSurface3D(np.array(points), np.array(triangles))


def pairwise_distances(points):
    return np.linalg.norm(points[:, None, :] - points[None, :, :], axis=-1)


def test_name_docstring_and_members():
    assert sm.__name__ == MODULE
    assert sm.__doc__ == "Quarn-Numerics Python binding for surface"
    assert [name for name in vars(sm) if not name.startswith("_")] == [
        "NumericsSurfaceLibrary", "convert_surface3d_into_2d",
        "compute_LSCM_parameterization"]
    assert sorted(name for name in vars(sm.NumericsSurfaceLibrary)
                  if not name.startswith("_") or name == "__init__") == [
        "__init__", "initialize"]
    with pytest.raises(TypeError, match="No constructor defined"):
        sm.NumericsSurfaceLibrary()


def test_signatures_name_the_platform_surface_classes():
    first_lines = [getattr(sm, name).__doc__.splitlines()[0] for name in
                   ["convert_surface3d_into_2d", "compute_LSCM_parameterization"]]
    assert first_lines == [
        "convert_surface3d_into_2d(arg0: corvane.TriangulatedSurface3D, arg1: str)"
        " -> corvane.TriangulatedSurface2D",
        "compute_LSCM_parameterization(arg0: corvane.TriangulatedSurface3D, arg1: str)"
        " -> None",
    ]
    assert sm.NumericsSurfaceLibrary.initialize.__doc__.splitlines()[0] == (
        "initialize() -> None")


def test_initialize_twice_in_a_fresh_interpreter_without_the_platform_module():
    # Neither importing nor initialising may load corvane.
    output = run_python(f"""
        import sys
        sys.modules["corvane"] = None  # any "import corvane" would fail
        import {MODULE} as sm
        sm.NumericsSurfaceLibrary.initialize()
        sm.NumericsSurfaceLibrary.initialize()
        print("corvane" in sys.modules and sys.modules["corvane"] is not None)
        """)
    assert output.strip() == "False"


@pytest.mark.parametrize("function", [sm.convert_surface3d_into_2d,
                                      sm.compute_LSCM_parameterization])
@pytest.mark.parametrize("argument", [
    None,
    "surface",
    [[0.0, 0.0, 0.0]],
    corvane.TriangulatedSurface2D(np.zeros((3, 2)), [[0, 1, 2]]),
    object(),
])
def test_a_surface_that_is_not_a_3d_triangulated_surface_is_a_type_error(function, argument):
    with pytest.raises(TypeError):
        function(argument, "uv")


@pytest.mark.parametrize("name", [1, None, ["uv"]])
def test_a_name_that_is_not_text_is_a_type_error(name):
    with pytest.raises(TypeError):
        sm.compute_LSCM_parameterization(planar_disk(), name)


def test_arguments_are_positional_only():
    with pytest.raises(TypeError):
        sm.compute_LSCM_parameterization(surface=planar_disk(), name="uv")


@pytest.mark.parametrize("name, attribute", [
    ("uv", "uv"), (b"uv bytes", "uv bytes"), (bytearray(b"uv array"), "uv array"),
    ("paramétrage", "paramétrage"),
])
def test_lscm_of_a_planar_disk_is_a_similarity(name, attribute):
    disk = planar_disk()
    sm.compute_LSCM_parameterization(disk, name)
    uv = disk.vertex_attribute_points2d(attribute)
    assert uv.shape == (disk.nb_vertices(), 2)
    assert np.all(np.isfinite(uv))
    # A planar surface is already conformal: its flattening keeps every
    # distance up to one common scale.
    original = pairwise_distances(disk.points()[:, :2])
    flattened = pairwise_distances(uv)
    mask = original > 0
    ratios = flattened[mask] / original[mask]
    assert ratios.min() > 0
    np.testing.assert_allclose(ratios, ratios.mean(), rtol=1e-6)


def test_converted_surface_carries_the_flattening_and_outlives_its_input():
    cap = planar_disk(rings=4, sectors=12, lift=0.3)
    sm.compute_LSCM_parameterization(cap, "uv")
    uv = cap.vertex_attribute_points2d("uv")
    triangles = cap.triangles()
    flat = sm.convert_surface3d_into_2d(cap, "uv")
    assert type(flat) is corvane.TriangulatedSurface2D
    del cap
    gc.collect()
    assert flat.nb_vertices() == len(uv)
    assert flat.nb_polygons() == len(triangles)
    np.testing.assert_array_equal(flat.points(), uv)
    np.testing.assert_array_equal(flat.triangles(), triangles)


def test_library_errors_reach_python_with_their_message():
    with pytest.raises(RuntimeError, match=r"\["):
        sm.convert_surface3d_into_2d(planar_disk(), "no such attribute")


def test_a_surface_that_is_not_a_disk_is_refused_without_an_attribute():
    two_pieces = corvane.TriangulatedSurface3D(
        np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0],
                  [5, 0, 0], [6, 0, 0], [5, 1, 0]], dtype=float),
        [[0, 1, 2], [3, 4, 5]])
    with pytest.raises(RuntimeError, match=r"^\[.*\] "):
        sm.compute_LSCM_parameterization(two_pieces, "uv")
    assert not two_pieces.vertex_attribute_manager().attribute_exists("uv")


def numpy_openblas():
    """numpy's BLAS as loaded in this process, when it is OpenBLAS."""
    import ctypes
    np.ones((2, 2)) @ np.ones((2, 2))
    paths = {line.split()[-1] for line in open("/proc/self/maps")
             if "libblas" in line or "libopenblas" in line}
    for path in sorted(paths):
        library = ctypes.CDLL(path)
        if hasattr(library, "openblas_get_num_threads"):
            return library
    pytest.skip("numpy's BLAS is not OpenBLAS")


def test_a_flattening_leaves_numpys_blas_threads_as_found():
    blas = numpy_openblas()
    found = blas.openblas_get_num_threads()
    try:
        blas.openblas_set_num_threads(3)
        sm.compute_LSCM_parameterization(planar_disk(rings=20, sectors=64, lift=0.3), "uv")
        assert blas.openblas_get_num_threads() == 3
    finally:
        blas.openblas_set_num_threads(found)
