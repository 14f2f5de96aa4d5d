# Cross build for 64-bit Windows with Debian's mingw-w64 (the win32 thread
# model, Debian's default). Use it from a build folder of its own:
#
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-win64
#
# or scripts/build-win64. The result is trevanqo.dll, an in-process
# automation server, and the Windows test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TREVANQO_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TREVANQO_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TREVANQO_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${TREVANQO_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TREVANQO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without -static every binary needs libstdc++-6.dll and libgcc_s_seh-1.dll
# beside it, and regsvr32 cannot load the server.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Wine runs what this build makes (test programs, generators).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
