# What both mingw-w64 toolchain files share; each sets
# TREVANQO_MINGW_TRIPLET and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TREVANQO_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TREVANQO_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${TREVANQO_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TREVANQO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without -static every binary needs libstdc++-6.dll and libgcc_s_seh-1.dll
# (libgcc_s_dw2-1.dll for 32 bits) beside it, and regsvr32 cannot load the
# server.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
