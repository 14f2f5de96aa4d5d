# Cross build for 32-bit Windows: as cmake/mingw-w64-x86_64.cmake, for
# i686-w64-mingw32. Untested here: this machine's Wine runs 64-bit programs
# only.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TREVANQO_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
