"""The module's public face: name, docstring, classes in registration order,
Python bases, members and their signatures, import failure."""

import re
import subprocess
import sys
import textwrap

import pytest

import corvane
import quarn_numerics_py_scalar_function as sf

MODULE = "quarn_numerics_py_scalar_function"


def test_name_and_docstring():
    assert sf.__name__ == MODULE
    assert sf.__doc__ == "Quarn-Numerics Python binding for scalar_function"


def test_classes_and_functions_in_registration_order():
    names = [name for name in vars(sf) if not name.startswith("_")]
    assert names == [
        "NumericsScalarFunctionLibrary",
        "ComputationGrid2D", "ComputationGrid3D",
        "DataPointsManager2D", "DataPointsManager3D",
        "GradientDataManager2D", "GradientDataManager3D",
        "TangentialDataManager2D", "TangentialDataManager3D",
        "DataConstraintsManager2D", "DataConstraintsManager3D",
        "CurvatureWeighting",
        "FDMCurvatureMinimization2D", "FDMCurvatureMinimization3D",
        "extract_isosurface", "extract_isosurfaces", "extract_isoline", "extract_isolines",
        "evaluate",
    ]


@pytest.mark.parametrize("d", [2, 3])
def test_python_bases(d):
    assert getattr(sf, f"ComputationGrid{d}D").__bases__ == (
        getattr(corvane, f"LightRegularGrid{d}D"),)
    assert getattr(sf, f"DataConstraintsManager{d}D").__bases__ == (
        getattr(sf, f"DataPointsManager{d}D"),
        getattr(sf, f"GradientDataManager{d}D"),
        getattr(sf, f"TangentialDataManager{d}D"),
    )
    for name in ["DataPointsManager", "GradientDataManager",
                 "TangentialDataManager", "FDMCurvatureMinimization"]:
        (base,) = getattr(sf, f"{name}{d}D").__bases__
        assert base.__name__ == "pybind11_object"


def split_top_level(text):
    parts, depth, current = [], 0, ""
    for char in text:
        if char == "," and depth == 0:
            parts.append(current.strip())
            current = ""
            continue
        depth += char in "[(" 
        depth -= char in "])"
        current += char
    if current.strip():
        parts.append(current.strip())
    return parts


def signature(cls, member):
    """The member's pybind11 signature with its own class written "Self",
    e.g. "(Self, corvane.Point2D, float, float) -> int"."""
    doc = getattr(cls, member).__doc__
    first = doc.splitlines()[0]
    match = re.fullmatch(rf"{member}\((.*)\) -> (.*)", first)
    assert match, first
    arguments, result = match.groups()
    types = [part.split(": ", 1)[1] for part in split_top_level(arguments)]
    own = f"{MODULE}.{cls.__name__}"
    types = ["Self" if t == own else t for t in types]
    return "(" + ", ".join(types) + ") -> " + ("Self" if result == own else result)


def members(d):
    point = f"corvane.Point{d}D"
    vector = f"corvane.Vector{d}D"
    point_set = f"corvane.PointSet{d}D"
    ints = f"Annotated[list[int], FixedSize({d})]"
    floats = f"Annotated[list[float], FixedSize({d})]"
    return {
        "NumericsScalarFunctionLibrary": {"initialize": "() -> None"},
        f"ComputationGrid{d}D": {
            "__init__": f"(Self, {point}, {ints}, {floats}) -> None",
        },
        f"DataPointsManager{d}D": {
            "__init__": "(Self) -> None",
            "add_data_point": f"(Self, {point}, float, float) -> int",
            "remove_data_point": "(Self, int) -> None",
            "change_data_point_value": "(Self, int, float) -> None",
            "change_data_point_weight": "(Self, int, float) -> None",
            "nb_data_points": "(Self) -> int",
            "data_points_mean_value": "(Self) -> float",
            "data_point_position": f"(Self, int) -> {point}",
            "data_point_value": "(Self, int) -> float",
            "data_point_weight": "(Self, int) -> float",
            "data_points": f"(Self) -> {point_set}",
        },
        f"GradientDataManager{d}D": {
            "__init__": "(Self) -> None",
            "add_gradient_data": f"(Self, {point}, {vector}, float) -> int",
            "remove_gradient_data": "(Self, int) -> None",
            "nb_gradient_data": "(Self) -> int",
            "gradient_data_position": f"(Self, int) -> {point}",
            "gradient_data_value": f"(Self, int) -> {vector}",
            "gradient_data_weight": "(Self, int) -> float",
            "gradient_data_points": f"(Self) -> {point_set}",
        },
        f"TangentialDataManager{d}D": {
            "__init__": "(Self) -> None",
            "add_tangential_data": f"(Self, {point}, {vector}, float) -> int",
            "remove_tangential_data": "(Self, int) -> None",
            "nb_tangential_data": "(Self) -> int",
            "tangential_data_position": f"(Self, int) -> {point}",
            "tangential_data_direction": f"(Self, int) -> {vector}",
            "tangential_data_weight": "(Self, int) -> float",
            "tangential_tangential_datas": f"(Self) -> {point_set}",
        },
        f"DataConstraintsManager{d}D": {
            "__init__": "(Self) -> None",
            "data_bounding_box": f"(Self) -> corvane.BoundingBox{d}D",
        },
        f"FDMCurvatureMinimization{d}D": {
            "__init__": f"(Self, {MODULE}.ComputationGrid{d}D, "
                        f"{MODULE}.DataConstraintsManager{d}D) -> None",
            "use_scalar_function_preconditioning": "(Self, str) -> None",
            "set_orientation_data_used": "(Self, bool) -> None",
            "set_smoothing_factor": "(Self, float) -> None",
            "set_automatic_smoothing_factor": "(Self) -> None",
            "smoothing_factor": "(Self) -> float",
            "set_curvature_weighting": f"(Self, {MODULE}.CurvatureWeighting) -> None",
            "set_gradient_magnitude_used": "(Self, bool) -> None",
            "compute_scalar_function": "(Self, str) -> None",
        },
    }


@pytest.mark.parametrize("d", [2, 3])
def test_members_and_signatures(d):
    for class_name, expected in members(d).items():
        cls = getattr(sf, class_name)
        own = sorted(name for name in vars(cls)
                     if not name.startswith("_") or name == "__init__")
        if class_name == "NumericsScalarFunctionLibrary":
            own.remove("__init__")  # pybind11's "No constructor defined"
        assert own == sorted(expected), class_name
        for member, shape in expected.items():
            assert signature(cls, member) == shape, (class_name, member)


def test_function_signatures():
    grid = f"{MODULE}.ComputationGrid"
    expected = {
        "extract_isosurface": f"({grid}3D, float) -> corvane.TriangulatedSurface3D",
        "extract_isosurfaces": f"({grid}3D, List[float]) -> list",
        "extract_isoline": f"({grid}2D, float) -> corvane.EdgedCurve2D",
        "extract_isolines": f"({grid}2D, List[float]) -> list",
    }
    for name, shape in expected.items():
        first = getattr(sf, name).__doc__.splitlines()[0]
        arguments, result = re.fullmatch(rf"{name}\((.*)\) -> (.*)", first).groups()
        types = [part.split(": ", 1)[1] for part in split_top_level(arguments)]
        assert "(" + ", ".join(types) + ") -> " + result == shape


def test_arguments_are_positional_only():
    manager = sf.DataPointsManager2D()
    with pytest.raises(TypeError):
        manager.add_data_point(position=corvane.Point2D(), value=1.0, weight=1.0)


def test_names_that_are_not_bound():
    assert not hasattr(sf.TangentialDataManager2D, "tangential_data_points")
    assert not hasattr(sf.FDMCurvatureMinimization2D, "add_boundary_value_condition")
    assert not hasattr(sf.DataConstraintsManager3D, "data_points_max_weight")
    assert not hasattr(sf, "CutGrid2D")


def test_library_object_cannot_be_created():
    with pytest.raises(TypeError, match="No constructor defined"):
        sf.NumericsScalarFunctionLibrary()
    sf.NumericsScalarFunctionLibrary.initialize()  # repeated calls are harmless


def run_python(code):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                          capture_output=True, text=True, check=True).stdout


def test_import_fails_with_initialization_failed_without_the_platform_module():
    output = run_python(f"""
        import sys
        sys.modules["corvane"] = None  # makes "import corvane" fail
        try:
            import {MODULE}
        except ImportError as error:
            print(type(error).__name__, str(error), type(error.__cause__).__name__)
        """)
    assert output.split() == ["ImportError", "initialization", "failed",
                              "ModuleNotFoundError"]


def test_import_loads_the_platform_module():
    output = run_python(f"""
        import sys
        import {MODULE}
        print("corvane" in sys.modules)
        """)
    assert output.strip() == "True"
