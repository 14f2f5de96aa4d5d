"""The package's build backend: setuptools' own, and a wheel of its own
making where the `wheel` package is missing.

Debian's setuptools (66) writes wheels and .dist-info metadata through
the `wheel` package's bdist_wheel, so without python3-wheel both
`pip install --no-build-isolation .` and `pip wheel` stop at "invalid
command 'bdist_wheel'". A wheel is a zip of the built files with a
.dist-info folder (METADATA, WHEEL, RECORD), and setuptools' egg_info
writes the metadata itself, so this backend builds with setuptools
(setup.py build, which drives CMake) and packs the result. Where `wheel`
is installed, setuptools does everything as usual.
"""

import base64
import hashlib
import os
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile
from pathlib import Path

from setuptools import build_meta as _setuptools
from setuptools.build_meta import build_sdist, get_requires_for_build_sdist  # noqa: F401


def _have_wheel():
    try:
        import wheel.bdist_wheel  # noqa: F401
    except ImportError:
        return False
    return True


def get_requires_for_build_wheel(config_settings=None):
    if _have_wheel():
        return _setuptools.get_requires_for_build_wheel(config_settings)
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    if _have_wheel():
        return _setuptools.prepare_metadata_for_build_wheel(metadata_directory, config_settings)
    with tempfile.TemporaryDirectory() as scratch:
        return _write_dist_info(_egg_info(Path(scratch)), Path(metadata_directory)).name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    if _have_wheel():
        return _setuptools.build_wheel(wheel_directory, config_settings, metadata_directory)
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        root = scratch / "root"
        _setup_py("build", "--build-lib", str(root))
        dist_info = _write_dist_info(_egg_info(scratch), root)
        return _pack(root, dist_info, Path(wheel_directory)).name


def _setup_py(*arguments):
    subprocess.run([sys.executable, "setup.py", *arguments], check=True, stdout=sys.stderr)


def _egg_info(scratch):
    _setup_py("egg_info", "--egg-base", str(scratch))
    (found,) = scratch.glob("*.egg-info")
    return found


def _tag():
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{interpreter}-{interpreter}-{platform}"


def _metadata_field(metadata, name):
    for line in metadata.splitlines():
        if line.startswith(name + ": "):
            return line[len(name) + 2:].strip()
    raise RuntimeError(f"the package's metadata has no {name}")


def _write_dist_info(egg_info, destination):
    metadata = (egg_info / "PKG-INFO").read_text(encoding="utf-8")
    name = _metadata_field(metadata, "Name").replace("-", "_")
    version = _metadata_field(metadata, "Version")
    dist_info = destination / f"{name}-{version}.dist-info"
    shutil.rmtree(dist_info, ignore_errors=True)
    dist_info.mkdir(parents=True)
    (dist_info / "METADATA").write_text(metadata, encoding="utf-8")
    (dist_info / "WHEEL").write_text(
        f"Wheel-Version: 1.0\nGenerator: trevanqo_build_backend\nRoot-Is-Purelib: false\nTag: {_tag()}\n",
        encoding="utf-8")
    if (egg_info / "top_level.txt").exists():
        shutil.copyfile(egg_info / "top_level.txt", dist_info / "top_level.txt")
    for line in metadata.splitlines():
        if line.startswith("License-File: "):
            license_file = Path(line.split(": ", 1)[1].strip())
            if license_file.is_file():
                shutil.copyfile(license_file, dist_info / license_file.name)
    return dist_info


def _record_line(path, root):
    data = path.read_bytes()
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return f"{path.relative_to(root).as_posix()},sha256={digest},{len(data)}"


def _pack(root, dist_info, wheel_directory):
    files = sorted(p for p in root.rglob("*") if p.is_file() and "__pycache__" not in p.parts)
    record = dist_info / "RECORD"
    lines = [_record_line(p, root) for p in files] + [f"{record.relative_to(root).as_posix()},,"]
    record.write_text("\n".join(lines) + "\n", encoding="utf-8")
    name, version = dist_info.name[: -len(".dist-info")].split("-", 1)
    wheel = wheel_directory / f"{name}-{version}-{_tag()}.whl"
    with zipfile.ZipFile(wheel, "w", zipfile.ZIP_DEFLATED) as archive:
        for path in files + [record]:
            info = zipfile.ZipInfo(path.relative_to(root).as_posix(), date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = (os.stat(path).st_mode & 0o777 | 0o100000) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, path.read_bytes())
    return wheel
