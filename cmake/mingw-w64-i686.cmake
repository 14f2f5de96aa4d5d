# Cross build for 32-bit Windows: as cmake/mingw-w64-x86_64.cmake, for
# i686-w64-mingw32 (scripts/build-win32), run under the 32-bit Wine
# (wine32:i386).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TREVANQO_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Floating point in SSE2 registers, as on x86_64: the x87 unit keeps
# intermediate results at 80 bits, so a Single computed in double
# precision and stored would round twice, and decoded positions would
# differ from the 64-bit build's in their last bit.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# The 32-bit Wine runs what this build makes; plain `wine` would do too
# while wine32 is installed, but the loader is named as in the 64-bit file.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)
