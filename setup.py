"""Builds the Python package with CMake (see pyproject.toml).

The extension module, the object layer it links, the in-process server and
a registration store naming that server are built by the project's CMake
(TREVANQO_PYTHON_WHEEL) and installed into the package folder, so the
package creates Trevanqo.GPS with no `trevanqo register`.

Environment: TREVANQO_WHEEL_BUILD_DIR (default build-python/cmake) keeps the
CMake build between runs; CMAKE_ARGS adds CMake options;
CMAKE_BUILD_PARALLEL_LEVEL bounds the build's jobs.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
WORK = ROOT / "build-python"


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(Trevanqo VERSION ([0-9.]+)", text).group(1)


def copy_package_files(staging, destination):
    """Copies the installed package folder, each symbolic link as the file it
    names (a wheel holds no links) and the files behind links not twice."""
    linked = {(staging / os.readlink(p)).resolve() for p in staging.iterdir() if p.is_symlink()}
    for path in staging.iterdir():
        if path.name == "__init__.py" or (not path.is_symlink() and path.resolve() in linked):
            continue
        shutil.copyfile(path.resolve(), destination / path.name)
        shutil.copymode(path.resolve(), destination / path.name)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(os.environ.get("TREVANQO_WHEEL_BUILD_DIR", WORK / "cmake")).resolve()
        staging = build / "staging"
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *generator,
                        "-DCMAKE_BUILD_TYPE=Release", "-DTREVANQO_BUILD_TESTS=OFF", "-DTREVANQO_BUILD_BENCH=OFF",
                        "-DTREVANQO_PYTHON_WHEEL=ON", "-DTREVANQO_INSTALL_PYTHONDIR=.",
                        f"-DPython_EXECUTABLE={sys.executable}",
                        *shlex.split(os.environ.get("CMAKE_ARGS", ""))], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target",
                        "trevanqo_python", "trevanqo_server", "trevanqo_python_store"], check=True)
        shutil.rmtree(staging, ignore_errors=True)
        subprocess.run(["cmake", "--install", str(build), "--component", "python", "--prefix", str(staging)],
                       check=True)
        destination = Path(self.get_ext_fullpath(ext.name)).parent
        destination.mkdir(parents=True, exist_ok=True)
        copy_package_files(staging / "trevanqo", destination)
        built = destination / Path(self.get_ext_fullpath(ext.name)).name
        if not built.exists():
            raise RuntimeError(f"CMake did not install {built.name}; found {sorted(os.listdir(destination))}")


WORK.mkdir(exist_ok=True)
setup(
    version=project_version(),
    ext_modules=[Extension("trevanqo._trevanqo", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(WORK / "setuptools")}, "egg_info": {"egg_base": str(WORK)}},
)
