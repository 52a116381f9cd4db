"""Builds the Python modules and the libraries they load with CMake, for
`pip install --no-build-isolation .` (see pyproject.toml).

The modules land at the top of site-packages and the project's libraries in
site-packages/quarn_numerics.libs, which the modules' run path names: no
PYTHONPATH or LD_LIBRARY_PATH is needed. The CMake build tree is build/pip
under the sources, kept between installs; QUARN_CMAKE_BUILD_DIR names another
one, such as an existing build/release, to install from it without building
anything again.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE_DIR = Path(__file__).resolve().parent
MODULES = ["corvane", "quarn_numerics_py_scalar_function",
           "quarn_numerics_py_frame_field", "quarn_numerics_py_surface"]
LIBRARIES_DIR = "quarn_numerics.libs"
# The file a library is loaded by: libName.so.<major>.
SONAME = re.compile(r"^lib.+\.so\.\d+$")


class CMakeBuild(build_ext):
    def run(self):
        build_dir = Path(os.environ.get("QUARN_CMAKE_BUILD_DIR",
                                        SOURCE_DIR / "build" / "pip")).resolve()
        if not (build_dir / "CMakeCache.txt").exists():
            self.configure(build_dir)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build_dir), "-j", jobs], check=True)
        staging = Path(self.build_temp).resolve() / "staging"
        shutil.rmtree(staging, ignore_errors=True)
        subprocess.run(["cmake", "--install", str(build_dir), "--prefix", str(staging)],
                       check=True, stdout=subprocess.DEVNULL)
        self.copy_outputs(staging)

    def configure(self, build_dir):
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(
            ["cmake", "-S", str(SOURCE_DIR), "-B", str(build_dir), *generator,
             "-DCMAKE_BUILD_TYPE=Release", f"-DPython_EXECUTABLE={sys.executable}",
             "-DQUARN_WITH_PYTHON=ON", "-DQUARN_BUILD_TESTS=OFF",
             "-DQUARN_BUILD_BENCHMARKS=OFF", "-DQUARN_WITH_PETSC=OFF"],
            check=True)

    def copy_outputs(self, staging):
        modules = {path.name.split(".")[0]: path
                   for path in staging.rglob("*.so") if path.name.split(".")[0] in MODULES}
        missing = set(MODULES) - set(modules)
        if missing:
            raise RuntimeError(f"the CMake install lacks the modules {sorted(missing)}")
        for name, path in modules.items():
            target = Path(self.get_ext_fullpath(name))
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(path, target)
        libraries = Path(self.build_lib) / LIBRARIES_DIR
        shutil.rmtree(libraries, ignore_errors=True)
        libraries.mkdir(parents=True)
        for path in staging.rglob("lib*.so.*"):
            if SONAME.match(path.name):
                shutil.copyfile(path, libraries / path.name)


setup(ext_modules=[Extension(name, sources=[]) for name in MODULES],
      cmdclass={"build_ext": CMakeBuild})
