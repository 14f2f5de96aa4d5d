// Every installed header includes this one first: a program compiled as
// C++17 (GCC 12's default is gnu++17) learns why at once, before the
// errors that C++20's library and language would give further down.
#pragma once

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "Trevanqo's headers need C++20: compile with -std=c++20 (find_package(Trevanqo)'s targets ask for it by cxx_std_20)"
#endif
