"""Builds the compiled half of the Python module kavit (kavit._kavit) with CMake, from the same
sources and build as the programs, for the interpreter that runs this. pyproject.toml holds the
package's description; this only adds the CMake step.

KAVIT_PYTHON_BUILD_DIR names a CMake build folder to keep between installs (a rebuild then
compiles only what changed); by default the build is made in setuptools' temporary folder."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(kavit VERSION ([0-9.]+)", text).group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build = Path(os.environ.get("KAVIT_PYTHON_BUILD_DIR") or Path(self.build_temp) / "cmake")
        build = build.resolve()
        staged = build / "python-module"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DKAVIT_BUILD_PYTHON=ON", "-DKAVIT_BUILD_TESTS=OFF", "-DKAVIT_BUILD_DESKTOP=OFF",
            "-DKAVIT_BUILD_BENCHMARKS=OFF", "-DKAVIT_BUILD_FUZZERS=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
            f"-DKAVIT_PYTHON_MODULE_DIR={staged}",
        ]
        try:
            import pybind11
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # CMake looks for pybind11's package itself
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_kavit", "-j", jobs],
                       check=True)
        built = sorted(staged.glob("_kavit*.so"), key=lambda p: p.stat().st_mtime)
        if not built:
            raise RuntimeError(f"the build left no _kavit module in {staged}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[-1], target)


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("kavit._kavit")],
    cmdclass={"build_ext": CMakeBuild},
)
