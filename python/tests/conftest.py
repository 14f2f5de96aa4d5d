"""Fixtures of the script host's tests.

Every test runs against a registration store of its own session: the
store lives in a fresh XDG_DATA_HOME, set before anything reads it. The
test server library (test_server.cpp) is registered by calling its
DllRegisterServer, the component's libtrevanqo.so with `trevanqo register`,
as a user would. CTest passes the libraries' paths in the environment:
TREVANQO_TEST_SERVER, TREVANQO_SERVER_LIBRARY and TREVANQO_TOOL.
"""

import ctypes
import os
import shutil
import subprocess
import tempfile

import pytest

_data_home = tempfile.mkdtemp(prefix="trevanqo-python-tests-")
os.environ["XDG_DATA_HOME"] = _data_home

import trevanqo  # noqa: E402  (after the store is in place)


def pytest_sessionfinish(session, exitstatus):
    shutil.rmtree(_data_home, ignore_errors=True)



@pytest.fixture(scope="session")
def test_server():
    path = os.environ.get("TREVANQO_TEST_SERVER")
    if not path:
        pytest.fail("TREVANQO_TEST_SERVER names no test server library; run the tests through ctest")
    assert ctypes.CDLL(path).DllRegisterServer() == 0
    return path


@pytest.fixture
def probe(test_server):
    return trevanqo.CreateObject("TrevanqoTest.Probe")


def register_component(library):
    """Registers libtrevanqo.so into the current store, the way a user does."""
    tool = os.environ.get("TREVANQO_TOOL")
    if tool:
        done = subprocess.run([tool, "register", library], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
    else:
        assert ctypes.CDLL(library).DllRegisterServer() == 0


@pytest.fixture(scope="session")
def component():
    library = os.environ.get("TREVANQO_SERVER_LIBRARY")
    if not library:
        pytest.skip("libtrevanqo.so is not built")
    register_component(library)
    return library


@pytest.fixture
def reading(component):
    """A factory of Trevanqo.GPS_Reading objects: reading(lat, lon, speed, direction)."""

    def make(latitude=0.0, longitude=0.0, speed=0.0, direction=0.0):
        r = trevanqo.CreateObject("Trevanqo.GPS_Reading")
        r.Latitude, r.Longitude, r.Speed, r.Direction = latitude, longitude, speed, direction
        return r

    return make
