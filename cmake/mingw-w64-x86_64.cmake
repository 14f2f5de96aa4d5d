# Cross build for 64-bit Windows with Debian's mingw-w64 (the win32 thread
# model, Debian's default). Use it from a build folder of its own:
#
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-win64
#
# or scripts/build-win64. The result is trevanqo.dll, an in-process
# automation server, and the Windows test programs run under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TREVANQO_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# The 64-bit Wine runs what this build makes (test programs, generators),
# by its own loader: with wine32 installed plain `wine` is the 32-bit one.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
