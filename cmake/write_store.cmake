# Writes a registration store for an installation: the server registers
# itself, as `trevanqo register` does, into a scratch store; its absolute
# build-tree path is then replaced by the way from the installed store's
# folder to the installed server, so the store stays right wherever the
# prefix goes.
#   cmake -DTOOL=trevanqo -DSERVER=libtrevanqo.so -DSERVER_AS=../../lib/trevanqo/libtrevanqo.so
#         -DOUTPUT=registry.ini -P write_store.cmake
# With -DPYTHON=python3 in place of TOOL, Python calls the server's
# DllRegisterServer itself (the wheel's build, which builds no program).
file(REAL_PATH "${SERVER}" server)
set(scratch "${OUTPUT}.scratch")
file(REMOVE_RECURSE "${scratch}")
if(PYTHON)
  # (No ";" in the code: CMake would cut the list there.)
  set(register "${PYTHON}" -c "import ctypes, sys\nsys.exit(ctypes.CDLL(sys.argv[1]).DllRegisterServer())" "${server}")
else()
  set(register "${TOOL}" register "${server}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "XDG_DATA_HOME=${scratch}" "HOME=${scratch}" ${register}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "registering ${server} failed: ${errors}")
endif()
file(READ "${scratch}/trevanqo/registry.ini" text)
string(REPLACE "${server}" "${SERVER_AS}" text "${text}")
string(REGEX REPLACE "^#[^\n]*\n" "# Trevanqo registration store of an installation: server paths are relative to this folder.\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
# Hosts refuse a store that others may write, whatever the umask was.
file(CHMOD "${OUTPUT}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE_RECURSE "${scratch}")
