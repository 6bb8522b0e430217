"""Builds the ov_query_id module with CMake: the project above this folder,
configured for the interpreter that runs pip, the target ov_query_id_core
alone (the engine's static libraries linked into it). Driven by
pyproject.toml; run through pip, not directly.

Environment: CMAKE_BUILD_PARALLEL_LEVEL (parallel jobs, default the number
of CPUs), OV_CMAKE_ARGS (extra arguments to the CMake configure step).
"""

import glob
import os
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def project_version():
    """The version in the top CMakeLists.txt, the project's one place of it."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        found = re.search(r"project\(\s*ov-query-id\s+VERSION\s+([0-9][0-9.]*)", f.read())
    if not found:
        raise RuntimeError("no project(ov-query-id VERSION ...) in %s/CMakeLists.txt" % ROOT)
    return found.group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        os.makedirs(build_dir, exist_ok=True)
        configure = ["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                     "-DOV_BUILD_PYTHON=ON", "-DOV_BUILD_TESTS=OFF",
                     "-DPython3_EXECUTABLE=" + sys.executable]
        try:
            import pybind11
            configure.append("-Dpybind11_DIR=" + pybind11.get_cmake_dir())
        except ImportError:
            pass  # CMake looks for pybind11's own package (Debian: pybind11-dev)
        configure += shlex.split(os.environ.get("OV_CMAKE_ARGS", ""))
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.check_call(configure)
        subprocess.check_call(["cmake", "--build", build_dir, "--target", "ov_query_id_core",
                               "--parallel", jobs])
        built = glob.glob(os.path.join(build_dir, "python", "ov_query_id", "_core*.so"))
        if len(built) != 1:
            raise RuntimeError("expected one built module in %s, found %r" % (build_dir, built))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    version=project_version(),
    packages=["ov_query_id"],
    package_data={"ov_query_id": ["py.typed", "*.pyi"]},
    ext_modules=[CMakeExtension("ov_query_id._core")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
