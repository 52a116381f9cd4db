import pytest

# The platform module first, so that the surface classes are known when the
# surface module's signatures are read.
import corvane  # noqa: F401
import quarn_numerics_py_surface as surface_module


@pytest.fixture(scope="session", autouse=True)
def initialized_library():
    surface_module.NumericsSurfaceLibrary.initialize()
