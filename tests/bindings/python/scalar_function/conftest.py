import pytest

import quarn_numerics_py_scalar_function as sf


@pytest.fixture(scope="session", autouse=True)
def initialized_library():
    sf.NumericsScalarFunctionLibrary.initialize()
