// Every installed header includes this one first: a program compiled as
// C++17 (GCC 12's default is gnu++17) learns why at once, and only that,
// rather than a page of errors from C++20's library and language further
// down. (#error alone lets the compiler go on; a missing include stops it.)
#pragma once

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "Trevanqo's headers need C++20: compile with -std=c++20 (find_package(Trevanqo)'s targets ask for it by cxx_std_20)"
#include <trevanqo/stops-here-needs-cxx20>
#endif
