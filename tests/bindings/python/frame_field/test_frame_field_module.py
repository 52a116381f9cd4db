"""The frame-field module: name, docstring, the library start-up and nothing
else."""

import subprocess
import sys
import textwrap

import pytest

import quarn_numerics_py_frame_field as ff

MODULE = "quarn_numerics_py_frame_field"


def run_python(code):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                          capture_output=True, text=True, check=True).stdout


def test_name_and_docstring():
    assert ff.__name__ == MODULE
    assert ff.__doc__ == "Quarn-Numerics Python binding for frame field"


def test_only_the_library_start_up_is_offered():
    assert [name for name in vars(ff) if not name.startswith("_")] == [
        "NumericsFrameFieldLibrary"]
    cls = ff.NumericsFrameFieldLibrary
    # pybind11 puts its own "No constructor defined" __init__ on the class.
    assert sorted(name for name in vars(cls)
                  if not name.startswith("_") or name == "__init__") == [
        "__init__", "initialize"]
    assert cls.initialize.__doc__.splitlines()[0] == "initialize() -> None"
    with pytest.raises(TypeError, match="No constructor defined"):
        cls()


def test_initialize_twice_in_a_fresh_interpreter():
    # The second call finds the registered singleton and does not run the
    # start-up again; neither call may fail.
    output = run_python(f"""
        import {MODULE} as ff
        ff.NumericsFrameFieldLibrary.initialize()
        ff.NumericsFrameFieldLibrary.initialize()
        print("initialized")
        """)
    assert output.strip() == "initialized"


def test_import_does_not_load_the_platform_module():
    output = run_python(f"""
        import sys
        sys.modules["corvane"] = None  # any "import corvane" would fail
        import {MODULE} as ff
        ff.NumericsFrameFieldLibrary.initialize()
        print("corvane" in sys.modules and sys.modules["corvane"] is not None)
        """)
    assert output.strip() == "False"


def test_initialize_takes_no_argument():
    with pytest.raises(TypeError):
        ff.NumericsFrameFieldLibrary.initialize(1)
