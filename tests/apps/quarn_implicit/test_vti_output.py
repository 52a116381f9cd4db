"""quarn-implicit's images as VTK itself reads them: binary by default, ASCII
on request, the same values either way, and the value array set as the
active scalars that contour filters use."""

import os
import subprocess

import numpy as np
import pytest

vtk = pytest.importorskip("vtk")
from vtk.util.numpy_support import vtk_to_numpy  # noqa: E402

TOOL = os.environ["QUARN_IMPLICIT"]


def run(tmp_path, name, *arguments):
    output = tmp_path / f"{name}.vti"
    subprocess.run([TOOL, "-q", "-o", str(output), *map(str, arguments)],
                   check=True, capture_output=True)
    reader = vtk.vtkXMLImageDataReader()
    reader.SetFileName(str(output))
    reader.Update()
    return reader.GetOutput()


def node_positions(image):
    return np.array([image.GetPoint(i)
                     for i in range(image.GetNumberOfPoints())])


def test_binary_and_ascii_images_hold_the_same_active_scalars(tmp_path):
    plane = tmp_path / "plane.csv"
    rng = np.random.default_rng(3)
    points = rng.uniform(0.0, 1.0, (30, 3))
    values = points @ [1.0, 2.0, -1.0]
    np.savetxt(plane, np.column_stack([points, values]), delimiter=",",
               header="x,y,z,value", comments="")
    images = {mode: run(tmp_path, mode, "-n", 12, plane, *extra)
              for mode, extra in (("binary", ()), ("ascii", ("--ascii",)))}
    arrays = {}
    for mode, image in images.items():
        scalars = image.GetPointData().GetScalars()
        assert scalars is not None, mode
        assert scalars.GetName() == "implicit_value"
        arrays[mode] = vtk_to_numpy(scalars)
    np.testing.assert_array_equal(arrays["binary"], arrays["ascii"])
    expected = node_positions(images["binary"]) @ [1.0, 2.0, -1.0]
    np.testing.assert_allclose(arrays["binary"], expected, atol=1e-6)


def test_dips_and_one_value_point_give_the_layers(tmp_path):
    # Layers dipping 30 degrees towards the east (dip direction 90): their
    # upward normal is (sin 30, 0, cos 30), and one contact fixes the level.
    contact = tmp_path / "contact.csv"
    contact.write_text("x,y,z,value\n0.5,0.5,0.5,0.0\n")
    dips = tmp_path / "dips.csv"
    rng = np.random.default_rng(5)
    positions = rng.uniform(0.0, 1.0, (40, 3))
    dips.write_text("dip,dip_direction,x,y,z\n" + "".join(
        f"30,90,{x},{y},{z}\n" for x, y, z in positions))
    normal = [np.sin(np.pi / 6), 0.0, np.cos(np.pi / 6)]
    image = run(tmp_path, "dips", "-n", 10, "--orientations", dips, contact)
    values = vtk_to_numpy(image.GetPointData().GetScalars())
    expected = (node_positions(image) - 0.5) @ normal
    np.testing.assert_allclose(values, expected, atol=1e-5)
    # Used for their orientation only, the dips give the same layers, the
    # function growing upward at a rate of its own.
    image = run(tmp_path, "oriented", "-n", 10, "--orientations", dips, "--directions-only",
                "--smoothing", 1, contact)
    values = vtk_to_numpy(image.GetPointData().GetScalars())
    rate = values @ expected / (expected @ expected)
    assert rate > 0
    np.testing.assert_allclose(values, rate * expected, atol=1e-5 * rate)


@pytest.mark.parametrize("dimension", [2, 3])
def test_iso_surfaces_and_lines_lie_on_their_values_and_face_up_the_gradient(
        tmp_path, dimension):
    # An affine function is reproduced exactly, and so are its level sets.
    gradient = np.array([1.0, 2.0, -1.0][:dimension])
    rng = np.random.default_rng(7)
    points = rng.uniform(0.0, 1.0, (30, dimension))
    data = tmp_path / "affine.csv"
    np.savetxt(data, np.column_stack([points, points @ gradient]),
               delimiter=",")
    isovalues = [0.5, 1.0]
    run(tmp_path, "affine", "-d", dimension, "-n", 12, "--iso",
        ",".join(map(str, isovalues)), data)
    for index, isovalue in enumerate(isovalues, start=1):
        reader = vtk.vtkXMLPolyDataReader()
        reader.SetFileName(str(tmp_path / f"affine_iso_{index}.vtp"))
        reader.Update()
        mesh = reader.GetOutput()
        cells = mesh.GetPolys() if dimension == 3 else mesh.GetLines()
        assert cells.GetNumberOfCells() > 0
        positions = vtk_to_numpy(mesh.GetPoints().GetData())[:, :dimension]
        np.testing.assert_allclose(positions @ gradient, isovalue, atol=1e-6)
        corners = vtk_to_numpy(cells.GetData()).reshape(-1, dimension + 1)
        corners = positions[corners[:, 1:]]
        if dimension == 3:
            normals = np.cross(corners[:, 1] - corners[:, 0],
                               corners[:, 2] - corners[:, 0])
            assert np.all(normals @ gradient > 0)
        else:
            # Larger values on the right of each edge.
            edges = corners[:, 1] - corners[:, 0]
            right = np.column_stack([edges[:, 1], -edges[:, 0]])
            assert np.all(right @ gradient > 0)
